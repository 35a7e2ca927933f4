# One interface target carries the language level and the warning flags of every target.
# The address and UB sanitizers instrument every target but the test drivers (property
# FAX_TEST_DRIVER): the libraries they call are instrumented, and they link the runtimes.
add_library(fax_common_cfg INTERFACE)
target_compile_features(fax_common_cfg INTERFACE cxx_std_20)
set(fax_driver "$<BOOL:$<TARGET_PROPERTY:FAX_TEST_DRIVER>>")
set(fax_instrumented "$<NOT:${fax_driver}>")
target_compile_options(fax_common_cfg INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${FAX_WERROR}>:-Werror -D_GLIBCXX_ASSERTIONS>
    # Test drivers keep frame pointers in every build: the sanitizers' stack traces pass through
    # them, and their objects are the same in the normal and the sanitize builds.
    $<$<OR:$<BOOL:${FAX_SANITIZE}>,${fax_driver}>:-fno-omit-frame-pointer>
    $<$<AND:$<BOOL:${FAX_SANITIZE}>,${fax_instrumented}>:-fsanitize=address,undefined>
    $<$<BOOL:${FAX_TSAN}>:-fsanitize=thread -fno-omit-frame-pointer>
    $<$<BOOL:${FAX_BUILD_FUZZ}>:-fsanitize=fuzzer-no-link>)
target_link_options(fax_common_cfg INTERFACE
    $<$<BOOL:${FAX_SANITIZE}>:-fsanitize=address,undefined>
    $<$<BOOL:${FAX_TSAN}>:-fsanitize=thread>)
set(CMAKE_CXX_EXTENSIONS OFF)

# Headers are included by their path from the source root ("common/xml.h"), those of include/
# by their name. A target sees only the folders it may use: include/ and platform/ (every
# target), its own top folder and those of the targets it links. Each top folder gets an
# include root of its own in the build tree, holding a link to the folder.
function(fax_include_root top out)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${top})
    set(current "")
    if(IS_SYMLINK ${root}/${top})
        file(READ_SYMLINK ${root}/${top} current)
    endif()
    if(NOT current STREQUAL "${PROJECT_SOURCE_DIR}/${top}")
        file(MAKE_DIRECTORY ${root})
        file(REMOVE ${root}/${top})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${top} ${root}/${top} SYMBOLIC)
    endif()
    set(${out} ${root} PARENT_SCOPE)
endfunction()

fax_include_root(platform platform_root)
target_include_directories(fax_common_cfg INTERFACE ${PROJECT_SOURCE_DIR}/include ${platform_root})

# The include root of the folder being read: its top folder's, or the whole source tree for
# tests and benchmarks, which may include more.
function(fax_folder_include_root out)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" top "${rel}")
    if(top STREQUAL "tests" OR top STREQUAL "bench")
        set(${out} ${PROJECT_SOURCE_DIR} PARENT_SCOPE)
    else()
        fax_include_root(${top} root)
        set(${out} ${root} PARENT_SCOPE)
    endif()
endfunction()

# fax_library(<name> SHARED|STATIC SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# The library's folder is seen by the library and by whoever links it.
function(fax_library name kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} ${kind} ${ARG_SOURCES})
    fax_folder_include_root(root)
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC fax_common_cfg ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# fax_unity(<target>): with FAX_UNITY the target's sources are compiled a few at a time as one
# unit. No source is left out: a name local to one source differs from those of the others (a
# constant or helper several sources need lives in a header they share).
function(fax_unity target)
    if(ARGN)
        message(FATAL_ERROR "fax_unity(${target}) takes no sources to leave out: ${ARGN}")
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${FAX_UNITY})
endfunction()

# fax_program(<name> SOURCES ... [LIBS ...]): a program that sees its own folder.
function(fax_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    fax_folder_include_root(root)
    target_include_directories(${name} PRIVATE ${root})
    target_link_libraries(${name} PRIVATE fax_common_cfg ${ARG_LIBS})
endfunction()

# fax_write_target_map(<file>): one line per target of the project, for .ci/check-boundaries:
# name, folder (from the source root), the libraries it links, those it passes on to its users.
function(fax_write_target_map file)
    set(text "")
    set(dirs ${PROJECT_SOURCE_DIR})
    while(dirs)
        list(POP_FRONT dirs dir)
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        list(APPEND dirs ${subdirs})
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "UTILITY")
                continue()
            endif()
            set(linked "")
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                get_target_property(linked ${target} LINK_LIBRARIES)
            endif()
            get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
            foreach(var linked passed)
                if("${${var}}" MATCHES "-NOTFOUND$")
                    set(${var} "")
                endif()
            endforeach()
            string(APPEND text "${target}\t${folder}\t${linked}\t${passed}\n")
        endforeach()
    endwhile()
    file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
endfunction()
