# The build keeps the layout (docs/layout.md, "Where the pieces live"):
# - what a folder may include is what its target links: divanel_headers gives each target an
#   include root that holds its own folder alone;
# - divanel_engine, divanel_core and divanel_conversation link nothing of Qt, directly or through
#   anything they link (the web page builds them with emscripten), divanel-cli reaches no
#   widget, and the page reaches neither the platform nor the terminal and compiles only its own
#   folder's sources: checked once every target is known, at the end of configuring;
# - every include names its folder and Qt headers appear only in platform/:
#   check_includes.cmake, run by the build whenever a source of the checked folders changes.

# Makes a folder's headers visible to its target and to the targets that link it, and to no
# other: the target's include root holds that folder alone (a link to it), so that
# "engine/reply.hpp" is found only where divanel_engine is linked.
function(divanel_headers target folder)
    set(root ${PROJECT_BINARY_DIR}/headers/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

function(divanel_link_closure target out)
    set(seen ${${out}})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(items ${target} ${property})
        if(NOT items)
            continue()
        endif()
        foreach(item IN LISTS items)
            # A static library's private dependencies reach its users as $<LINK_ONLY:...>.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
            if(item IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${item})
            if(TARGET ${item} AND NOT item MATCHES "^Qt[0-9]*::")
                divanel_link_closure(${item} seen)
            endif()
        endforeach()
    endforeach()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration if target links anything matching one of the patterns.
function(divanel_forbid_links target why)
    set(closure)
    divanel_link_closure(${target} closure)
    foreach(pattern IN LISTS ARGN)
        foreach(item IN LISTS closure)
            if(item MATCHES "${pattern}")
                message(FATAL_ERROR "${target} links ${item}: ${why}")
            endif()
        endforeach()
    endforeach()
endfunction()

function(divanel_check_links)
    set(qt "^Qt[0-9]*::" "Qt[0-9]*(Core|Gui|Widgets)")
    divanel_forbid_links(divanel_engine "the engine is standard C++ only" ${qt})
    divanel_forbid_links(divanel_core "the core is standard C++ only" ${qt})
    divanel_forbid_links(divanel_conversation "the turn is standard C++ only" ${qt})
    if(TARGET divanel-cli)
        divanel_forbid_links(divanel-cli "divanel-cli uses no widget"
            "^divanel_platform_widgets$" "^divanel_form$" "Qt[0-9]*::(Gui|Widgets)")
    endif()
    # The page (web preset only) is the shared conversation, the engine and the core in
    # WebAssembly.
    if(TARGET divanel_page_engine)
        divanel_forbid_links(divanel_page_engine "the page uses no platform and no terminal"
            ${qt} "^divanel_platform" "^divanel_form$" "^divanel_terminal$")
        get_target_property(page_sources divanel_page_engine SOURCES)
        foreach(source IN LISTS page_sources)
            if(IS_ABSOLUTE "${source}" OR source MATCHES "\\.\\.")
                message(FATAL_ERROR "divanel_page_engine compiles ${source}: a source of another "
                    "folder belongs to that folder's target")
            endif()
        endforeach()
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL divanel_check_links)

set(checked_folders engine core conversation platform/text platform/widgets app terminal web)
set(checked_sources)
foreach(folder IN LISTS checked_folders)
    file(GLOB sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/${folder}/*.hpp ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND checked_sources ${sources})
endforeach()
set(stamp ${PROJECT_BINARY_DIR}/layout-checked.stamp)
add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
        -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
    DEPENDS ${checked_sources} ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
    COMMENT "Checking that includes follow the layout"
    VERBATIM)
add_custom_target(divanel_layout ALL DEPENDS ${stamp})
