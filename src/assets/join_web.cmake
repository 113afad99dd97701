# Joins the small sources of WEB into the files that are served, in OUTPUT. Run with ESBUILD set to that program.
cmake_minimum_required(VERSION 3.25)

function(bundle source name)
    # The two shared modules stay files of their own, which the pages' scripts import by their addresses.
    execute_process(
        COMMAND ${ESBUILD} ${source} --bundle --format=esm --external:/identity.js --external:/targeting.js
                --outfile=${OUTPUT}/${name} --log-level=warning
        WORKING_DIRECTORY ${WEB}
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Writes a page with each `<!-- include FILE -->` replaced by that source, and each `/* include FILE */` by that bundle.
function(page source name)
    file(READ ${WEB}/${source} text)
    while(text MATCHES "<!-- include ([^ ]+) -->")
        file(READ ${WEB}/${CMAKE_MATCH_1} part)
        string(REPLACE "${CMAKE_MATCH_0}" "${part}" text "${text}")
    endwhile()
    while(text MATCHES "/\\* include ([^ ]+) \\*/")
        file(READ ${OUTPUT}/${CMAKE_MATCH_1} part)
        string(REPLACE "${CMAKE_MATCH_0}" "${part}" text "${text}")
    endwhile()
    file(WRITE ${OUTPUT}/${name} "${text}")
endfunction()

foreach(script identity targeting console portal manual)
    bundle(${script}/index.js ${script}.js)
endforeach()
foreach(sheet base console portal manual)
    bundle(styles/${sheet}.css ${sheet}.css)
endforeach()
foreach(name console portal manual)
    page(${name}/page.html ${name}.html)
endforeach()
