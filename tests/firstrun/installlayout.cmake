# Installs the build into a prefix of its own and checks that what the first-run installer and
# CUPS take from the install root is there. -DBUILD=<build dir> -DPREFIX=<empty prefix>
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(file bin/FaxFirstRun bin/FaxJobNotify lib/cups/backend/faxdesk
        share/faxdesk/faxdesk.ppd bin/data/Person/fax.xml)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "${file} is not installed")
    endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/data/Person/Stamp/text")
    message(FATAL_ERROR "data/Person/Stamp/text is not installed")
endif()
# The shipped configuration is one the client reads.
file(READ "${PREFIX}/bin/data/Person/fax.xml" config)
if(NOT config MATCHES "<xmlRoot")
    message(FATAL_ERROR "bin/data/Person/fax.xml: ${config}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
