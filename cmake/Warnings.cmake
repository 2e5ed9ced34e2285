# Include root, compiler warnings and sanitizers shared by every target of the project.
add_library(norvi_build_flags INTERFACE)
target_compile_options(norvi_build_flags INTERFACE
    -Wall -Wextra -Wconversion -Wshadow -Wno-sign-conversion
    $<$<BOOL:${NORVI_WERROR}>:-Werror>)
# Hardening of the optimised builds, which are what gets installed: the filter reads jobs from
# anyone who may print.  Stack protector, fortified C library calls (they need optimisation),
# and read-only relocations bound at start-up.  Debug builds (sanitizers, fuzzing) go without.
target_compile_options(norvi_build_flags INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-fstack-protector-strong -D_FORTIFY_SOURCE=2>)
target_link_options(norvi_build_flags INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:LINKER:-z,relro,-z,now>)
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
