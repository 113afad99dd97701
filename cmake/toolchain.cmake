# Older compilers accept this code and miscompile its coroutines, so they are refused outright.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
    message(FATAL_ERROR "Tallowick needs clang 19 or later. Use scripts/run, or cmake --preset release.")
endif()

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_SCAN_FOR_MODULES OFF)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

add_compile_options(
    -Wall -Wextra -Wimplicit-fallthrough -Wnon-virtual-dtor -Werror
    # Leaving fields to their defaults is the point of a designated initializer.
    -Wno-missing-designated-field-initializers
    -ffunction-sections -fdata-sections -fstack-protector-strong)
add_link_options(-fuse-ld=mold LINKER:--gc-sections LINKER:--as-needed)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

set(TALLOWICK_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")
if(TALLOWICK_SANITIZE)
    # The vptr check needs descriptors of its own, and raises false alarms in the tests that use them all up.
    add_compile_options(-O0 -g1 -fsanitize=${TALLOWICK_SANITIZE} -fno-sanitize=vptr -fno-sanitize-recover=all)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${TALLOWICK_SANITIZE})
endif()

# The coverage counters that guide libFuzzer slow everything else down, so only scripts/fuzz switches them on.
option(TALLOWICK_FUZZ "Instrument the code for fuzzing" OFF)
if(TALLOWICK_FUZZ)
    add_compile_options(-O1 -fsanitize=fuzzer-no-link)
endif()
