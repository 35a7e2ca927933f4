# One interface target carries the language level and the warning flags of every target.
add_library(fax_common_cfg INTERFACE)
target_compile_features(fax_common_cfg INTERFACE cxx_std_20)
target_compile_options(fax_common_cfg INTERFACE
    -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual
    $<$<BOOL:${FAX_WERROR}>:-Werror -D_GLIBCXX_ASSERTIONS>
    $<$<BOOL:${FAX_SANITIZE}>:-fsanitize=address,undefined -fno-omit-frame-pointer>
    $<$<BOOL:${FAX_TSAN}>:-fsanitize=thread -fno-omit-frame-pointer>
    $<$<BOOL:${FAX_BUILD_FUZZ}>:-fsanitize=fuzzer-no-link>)
target_link_options(fax_common_cfg INTERFACE
    $<$<BOOL:${FAX_SANITIZE}>:-fsanitize=address,undefined>
    $<$<BOOL:${FAX_TSAN}>:-fsanitize=thread>)
target_include_directories(fax_common_cfg INTERFACE
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
set(CMAKE_CXX_EXTENSIONS OFF)

# fax_library(<name> SHARED|STATIC SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(fax_library name kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} ${kind} ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC fax_common_cfg ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()
