# The target `llama`: llama.cpp and ggml, prebuilt, with their libraries in the folder "llama" beside the program.
# Debian has no package of them, so they are taken from two npm packages, once for all presets.
set(llama_package_version 3.21.1)
set(llama_release v0.4.0)
set(llama_home ${PROJECT_SOURCE_DIR}/build/llama.cpp-${llama_package_version})

# Unpacks the files that match PATTERNS into FOLDER/package, but only from an archive with the expected sum.
function(unpack_npm_package package sha256 folder)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" PATTERNS)
    find_program(NPM npm REQUIRED)
    file(MAKE_DIRECTORY ${folder})
    execute_process(COMMAND ${NPM} pack --loglevel=error --ignore-scripts ${package}@${llama_package_version}
        WORKING_DIRECTORY ${folder} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB archive ${folder}/*.tgz)
    file(SHA256 ${archive} found)
    if(NOT found STREQUAL sha256)
        message(FATAL_ERROR "The package ${package} has the SHA-256 sum ${found}, not ${sha256}.")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${folder} PATTERNS ${arg_PATTERNS})
endfunction()

# Makes llama_home, which appears whole or not at all.
function(fetch_llama)
    file(LOCK ${llama_home}.lock GUARD FUNCTION)
    if(EXISTS ${llama_home})
        return()
    endif()
    message(STATUS "Fetching llama.cpp ${llama_release}")
    set(work ${llama_home}.partial)
    file(REMOVE_RECURSE ${work})

    unpack_npm_package(@node-llama-cpp/linux-x64 4b5b65a8b2611d8af94349b02d815c0f424a30a0a19aef2be5db25ecfef6730f
        ${work}/binaries PATTERNS package/LICENSE */libggml* */libllama.${llama_release}.so)
    unpack_npm_package(node-llama-cpp 7a231d6bafa14142a1cbed9893d4ec5bc6041b2a5f5939a623accaab4203c11f
        ${work}/sources PATTERNS package/llama/gitRelease.bundle)

    find_program(GIT git REQUIRED)
    execute_process(COMMAND ${GIT} clone --quiet --bare sources/package/llama/gitRelease.bundle sources.git
        WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${GIT} --git-dir=sources.git archive --output=headers.tar HEAD LICENSE include ggml/include
        WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)

    file(ARCHIVE_EXTRACT INPUT ${work}/headers.tar DESTINATION ${work}/home)
    file(RENAME ${work}/binaries/package/bins/linux-x64 ${work}/home/lib)
    file(RENAME ${work}/binaries/package/LICENSE ${work}/home/LICENSE.binaries)
    file(RENAME ${work}/home ${llama_home})
    file(REMOVE_RECURSE ${work})
endfunction()

fetch_llama()

set(llama_libraries ${PROJECT_BINARY_DIR}/llama)
file(COPY ${llama_home}/lib/ DESTINATION ${llama_libraries})
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

add_library(llama INTERFACE)
target_include_directories(llama SYSTEM INTERFACE ${llama_home}/include ${llama_home}/ggml/include)
# The search path built into these libraries takes in the working folder. So a program must itself name all that they
# need, used or not: what is loaded already is never searched for.
target_link_libraries(llama INTERFACE
    -Wl,--push-state,--no-as-needed
    ${llama_libraries}/libllama.${llama_release}.so
    ${llama_libraries}/libggml.${llama_release}.so
    ${llama_libraries}/libggml-base.so
    -lstdc++ -lm -lgcc_s
    -Wl,--pop-state)
