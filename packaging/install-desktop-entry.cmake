# Installs the desktop entry with Exec= naming the window by its full path in this installation
# (run by `cmake --install`, which sets CMAKE_INSTALL_PREFIX; packaging/CMakeLists.txt sets the
# rest).
set(bindir ${DIVANEL_BINDIR})
if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
file(READ "${DIVANEL_DESKTOP_IN}" entry)
string(REGEX REPLACE "\nExec=divanel( |\n)" "\nExec=${bindir}/divanel\\1" entry "${entry}")
if(NOT entry MATCHES "\nExec=/")
    message(FATAL_ERROR "${DIVANEL_DESKTOP_IN} has no line Exec=divanel")
endif()
file(WRITE "${DIVANEL_DESKTOP_OUT}" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DIVANEL_DATADIR}/applications" TYPE FILE
    FILES "${DIVANEL_DESKTOP_OUT}")
