# `cmake --install build/release --prefix FOLDER` fills one folder that can be moved anywhere: the program, llama.cpp
# beside it, and the licences of what the two carry. The other shared libraries are the system's.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set_property(CACHE CMAKE_INSTALL_PREFIX PROPERTY VALUE ${PROJECT_SOURCE_DIR}/build/install)
endif()

# One search path for both places. To have room for a second, CMake would pad the first with empty entries, and those
# stand for the working folder.
set_target_properties(tallowick PROPERTIES INSTALL_RPATH $ORIGIN/llama BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS tallowick DESTINATION .)
install(DIRECTORY ${llama_libraries}/ DESTINATION llama)

install(FILES ${llama_home}/LICENSE DESTINATION licenses RENAME llama.cpp.txt)
install(FILES ${llama_home}/LICENSE.binaries DESTINATION licenses RENAME node-llama-cpp.txt)
install(FILES /usr/share/doc/libboost1.81-dev/copyright DESTINATION licenses RENAME boost.txt)
install(FILES /usr/share/doc/libfmt-dev/copyright DESTINATION licenses RENAME fmt.txt)
install(FILES /usr/share/doc/nlohmann-json3-dev/copyright DESTINATION licenses RENAME nlohmann-json.txt)
