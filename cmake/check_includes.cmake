# Checks what the targets cannot: every include of a project header names its folder
# ("engine/reply.hpp", never "reply.hpp" or "../engine/reply.hpp", which the including file's
# own folder would resolve past its target's headers), and Qt headers appear only in platform/.
# Which folder may include which is the targets' links (divanel_headers in layout.cmake). Run as:
#   cmake -DSOURCE_DIR=<tree> [-DSTAMP=<file>] -P check_includes.cmake
# Fails listing each include that breaks a rule.

cmake_minimum_required(VERSION 3.25)

set(folders engine core conversation platform/text platform/widgets app terminal web)

set(broken)
foreach(folder IN LISTS folders)
    file(GLOB sources ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "<(Q[^>]*)>")
                set(header ${CMAKE_MATCH_1})
                if(NOT folder MATCHES "^platform/")
                    list(APPEND broken "${name}: <${header}> (Qt belongs in platform/ only)")
                endif()
            elseif(line MATCHES "\"([^\"]+)\"")
                set(header ${CMAKE_MATCH_1})
                set(named FALSE)
                foreach(candidate IN LISTS folders ITEMS divanel)
                    if(header MATCHES "^${candidate}/[^/.][^/]*$")
                        set(named TRUE)
                    endif()
                endforeach()
                if(NOT named)
                    list(APPEND broken "${name}: \"${header}\" names no folder of the project")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(broken)
    list(JOIN broken "\n  " report)
    message(FATAL_ERROR "Includes that break the layout:\n  ${report}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
