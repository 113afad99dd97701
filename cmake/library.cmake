# tallowick_library(NAME [USES libraries...] [PUBLIC externals...] [PRIVATE externals...])
#
# Makes the calling folder, with its subfolders, one static library. USES names the other folders' libraries that it
# stands on; including a header from any other folder fails the build. Externals are PUBLIC only when a header shows them.
function(tallowick_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;PUBLIC;PRIVATE")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS *.cpp *.hpp)
    # The executable's own files: its entry, and its allocator's settings.
    list(FILTER files EXCLUDE REGEX "/(main|allocator)\\.cpp$")

    file(RELATIVE_PATH reachable ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(used IN LISTS arg_USES)
        get_target_property(folders ${used} REACHABLE_FOLDERS)
        list(APPEND reachable ${folders})
    endforeach()
    list(REMOVE_DUPLICATES reachable)

    set(check ${PROJECT_SOURCE_DIR}/cmake/check_includes.cmake)
    add_custom_command(
        OUTPUT includes.checked
        COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" "-DREACHABLE=${reachable}" -P ${check}
        COMMAND ${CMAKE_COMMAND} -E touch includes.checked
        DEPENDS ${files} ${check}
        COMMENT "Checking the includes of ${name}"
        VERBATIM)

    add_library(${name} STATIC ${files} includes.checked)
    set_target_properties(${name} PROPERTIES REACHABLE_FOLDERS "${reachable}" OPTIMIZE_DEPENDENCIES ON)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${arg_USES} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# tallowick_embed(LIBRARY FUNCTION files...)
#
# Builds the files into LIBRARY and defines `std::span<const EmbeddedFile> tallowick::FUNCTION()`, which lists them by
# file name in the order given.
function(tallowick_embed library function)
    set(arrays "")
    set(entries "")
    set(paths "")
    foreach(file IN LISTS ARGN)
        cmake_path(ABSOLUTE_PATH file NORMALIZE)
        cmake_path(GET file FILENAME name)
        list(LENGTH paths index)
        list(APPEND paths ${file})
        string(APPEND arrays "constexpr unsigned char file${index}[] = {\n#embed \"${file}\"\n};\n")
        string(APPEND entries "        {\"${name}\", {reinterpret_cast<const char*>(file${index}), sizeof file${index}}},\n")
    endforeach()

    set(source ${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/embedded_files.cpp.in ${source} @ONLY)
    target_sources(${library} PRIVATE ${source})
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${paths}" COMPILE_OPTIONS -Wno-c23-extensions)
endfunction()
