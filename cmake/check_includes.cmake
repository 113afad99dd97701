# Fails when one of FILES includes a header of ours from outside the REACHABLE folders.
list(JOIN REACHABLE "|" folders)
foreach(file IN LISTS FILES)
    file(STRINGS ${file} includes REGEX "^#include \".*/")
    list(FILTER includes EXCLUDE REGEX "^#include \"(${folders})/")
    if(includes)
        message(SEND_ERROR "${file} reaches into a library that its folder does not use: ${includes}")
    endif()
endforeach()
