# What the install and the packages hold: the Debian package on POSIX systems,
# a ZIP for Windows.

set(CPACK_PACKAGE_NAME macrolist)
set(CPACK_PACKAGE_VENDOR "macrolist developers")
set(CPACK_PACKAGE_CONTACT "macrolist developers <macrolist@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert DOS key macro files into plain-text macro listings")

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/install_windows.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/install_debian.cmake)
endif()
