# Include root, compiler warnings and sanitizers shared by every target of the project.
add_library(norvi_build_flags INTERFACE)
target_compile_options(norvi_build_flags INTERFACE
    -Wall -Wextra -Wconversion -Wshadow -Wno-sign-conversion
    $<$<BOOL:${NORVI_WERROR}>:-Werror>)
# One include root: every project include names its folder ("platform/Status.h").
target_include_directories(norvi_build_flags INTERFACE ${PROJECT_SOURCE_DIR})

if(NORVI_SANITIZE)
    target_compile_options(norvi_build_flags INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(norvi_build_flags INTERFACE -fsanitize=address,undefined)
endif()

if(NORVI_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "NORVI_FUZZ needs clang (CXX=clang++)")
    endif()
    target_compile_options(norvi_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
