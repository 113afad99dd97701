# What gives a deployment its identity. Code reads these from the generated "build_settings.hpp".
set(TALLOWICK_DEFAULT_DIRECTORY "127.0.0.1:7400" CACHE STRING "Directory address used when none is given")
set(TALLOWICK_DOMAIN "tallowick.internal" CACHE STRING "The deployment's web domain")
set(TALLOWICK_DIRECTORY_HOST "directory.tallowick.internal" CACHE STRING "Directory host that is reached on port 443")
set(TALLOWICK_CERTIFICATE "" CACHE FILEPATH "PEM certificate that directory clients trust beside the system's roots")

set(carried_certificate "")
if(TALLOWICK_CERTIFICATE)
    file(READ ${TALLOWICK_CERTIFICATE} carried_certificate)
    if(carried_certificate MATCHES "PRIVATE KEY")
        message(FATAL_ERROR "${TALLOWICK_CERTIFICATE} holds a private key, which must not be built into the program.")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TALLOWICK_CERTIFICATE})
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in generated/build_settings.hpp @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
