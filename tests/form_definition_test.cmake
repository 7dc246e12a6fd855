# The window's data as cmake/form.cmake writes it from app/form.json: on copies of the definition
# in a scratch project, each way of breaking it stops the configuration naming the component and
# what is wrong, and texts that C++ must escape (quotes, a backslash, a tab, a semicolon, CMake's
# own ${}) come out of the header byte for byte, with the version put in for @VERSION@.
#   cmake -DSOURCE_DIR=<tree> -DSCRATCH=<folder> -DGENERATOR=<generator> [-DCXX=<compiler>]
#       -P form_definition_test.cmake

cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE_DIR}/app/form.json definition)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(form_definition VERSION 7.5 LANGUAGES CXX)
include(${SOURCE_DIR}/cmake/form.cmake)
divanel_form_header(\${CMAKE_SOURCE_DIR}/form.json \${CMAKE_BINARY_DIR}/definition/app/form.hpp)
add_executable(show show.cpp)
set_target_properties(show PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON)
target_include_directories(show PRIVATE \${CMAKE_BINARY_DIR}/definition)
")
file(WRITE ${SCRATCH}/show.cpp "#include \"app/form.hpp\"
#include <iostream>
int main() {
    std::cout << divanel::form::Label2.caption << '|' << divanel::form::Label5.caption << '|'
              << divanel::form::nome.accessibleDescription << '|' << divanel::form::Label2.font.height
              << '|' << divanel::form::Form1.clientWidth << '\\n';
}
")
set(compiler)
if(CXX)
    set(compiler -DCMAKE_CXX_COMPILER=${CXX})
endif()

function(configure_with json out)
    file(WRITE ${SCRATCH}/form.json "${json}")
    file(REMOVE_RECURSE ${SCRATCH}/build)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${SCRATCH} -B ${SCRATCH}/build -G ${GENERATOR} ${compiler}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    set(${out} "${result}" PARENT_SCOPE)
    string(REGEX REPLACE "[ \n]+" " " output "${output}") # CMake wraps its messages
    set(${out}_said "${output}" PARENT_SCOPE)
endfunction()

# A broken copy: what the refusal must say, then the edit: string(JSON)'s mode (SET or REMOVE)
# and its arguments after the document.
function(refused what expected mode)
    string(JSON broken ${mode} "${definition}" ${ARGN})
    configure_with("${broken}" run)
    if(run EQUAL 0)
        message(SEND_ERROR "not refused: ${what}")
    elseif(NOT run_said MATCHES "${expected}")
        message(SEND_ERROR "refused without naming it: ${what}\n${run_said}")
    endif()
endfunction()

# Label2 is component 3, nome component 10.
refused("a component of no known type" "Label2 is a \"TMemo\": the window has no such component"
    SET components 3 type "\"TMemo\"")
refused("a component on a page the notebook lacks" "Label2 is on page \"fim\", which the notebook does not have"
    SET components 3 page "\"fim\"")
refused("a component without bounds" "Label2 has no \"bounds\""
    REMOVE components 3 bounds)
refused("bounds of three numbers" "Label2: \"bounds\" has 3 numbers, not 4"
    SET components 3 bounds "[1, 2, 3]")
refused("a caption that is no text" "Label2: \"caption\" is a NUMBER, not a TEXT"
    SET components 3 caption 12)
refused("a label without its caption" "Label2 has no \"caption\""
    REMOVE components 3 caption)
refused("a font without its height" "Label2 has no \"height\""
    REMOVE components 3 font height)
refused("a size that is not a whole number" "the form: \"clientWidth\" is 568.5, not a whole number"
    SET form clientWidth 568.5)
refused("an alignment the label cannot take" "Label2: alignment \"right\" is neither left nor center"
    SET components 3 alignment "\"right\"")
refused("a focus on no component" "the form's activeControl \"nomes\" is no component of it"
    SET form activeControl "\"nomes\"")

# The texts C++ and CMake would read otherwise, as they are.
string(JSON tricky SET "${definition}" components 3 caption
    "\"Diz \\\"olá\\\" \\\\ a; b [c] \${x}\\tfim\"")
configure_with("${tricky}" run)
if(NOT run EQUAL 0)
    message(FATAL_ERROR "the definition with escaped texts does not configure:\n${run_said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/build RESULT_VARIABLE built
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the header does not compile:\n${output}")
endif()
execute_process(COMMAND ${SCRATCH}/build/show OUTPUT_VARIABLE shown)
set(expected "Diz \"olá\" \\ a; b [c] \${x}\tfim|Versão 7.5|Escreva seu nome e tecle Enter para começar|-16|568\n")
if(NOT shown STREQUAL expected)
    message(SEND_ERROR "the header says\n  ${shown}instead of\n  ${expected}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
