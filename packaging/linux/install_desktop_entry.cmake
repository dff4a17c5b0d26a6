# Runs at install time: writes share/applications/vantle.desktop with Exec naming the installed
# program by its full path, so the menu entry starts it even before the prefix's bin folder is on
# the search path (a fresh ~/.local install is only added at the next login).
set(_exe "${CMAKE_INSTALL_PREFIX}/bin/vantle")
if(_exe MATCHES "[\n\r\t]")
  message(FATAL_ERROR "The install prefix contains a line break or tab: ${CMAKE_INSTALL_PREFIX}")
endif()
set(_exec "${_exe}")
# A path with a character the Exec key reserves is quoted; inside the quotes ", `, $ and \ take a
# backslash.
if(_exe MATCHES "[^A-Za-z0-9/._+,:=@-]")
  string(REPLACE "\\" "\\\\" _exec "${_exec}")
  string(REPLACE "\"" "\\\"" _exec "${_exec}")
  string(REPLACE "`" "\\`" _exec "${_exec}")
  string(REPLACE "$" "\\$" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
endif()
# The key's value is itself an escaped string (a backslash is written twice), and % starts a field code.
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")

set(VANTLE_DESKTOP_EXEC "${_exec}")
set(_out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/vantle.desktop")
message(STATUS "Installing: ${_out}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/vantle.desktop.in" "${_out}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${_out}")
