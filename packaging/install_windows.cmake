# What cmake --install puts in place for Windows, and the ZIP that cpack -G ZIP
# makes of it: macrolist.exe and macrolist-check.exe, their manuals as plain text
# and the licence, all with the CR LF line ends of Windows text.

find_program(GROFF groff REQUIRED)

# Writes the file as Windows text: the manual page rendered as plain text, or a
# text file as it is.
function(add_windows_text source name)
  set(text ${PROJECT_BINARY_DIR}/packaging/${name})
  set(render "")
  if(source MATCHES "\\.1$")
    set(render -DGROFF=${GROFF})
  endif()
  add_custom_command(OUTPUT ${text}
                     COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${text} ${render}
                             -P ${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake
                     DEPENDS ${source} ${PROJECT_SOURCE_DIR}/packaging/windows_text.cmake VERBATIM)
  set_property(GLOBAL APPEND PROPERTY macrolist_windows_texts ${text})
endfunction()

add_windows_text(${PROJECT_SOURCE_DIR}/macrolist/macrolist.1 macrolist.txt)
add_windows_text(${PROJECT_SOURCE_DIR}/check/macrolist-check.1 macrolist-check.txt)
add_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
get_property(windows_texts GLOBAL PROPERTY macrolist_windows_texts)
add_custom_target(macrolist_documentation ALL DEPENDS ${windows_texts})

install(TARGETS macrolist macrolist-check RUNTIME DESTINATION .)
foreach(command macrolist macrolist-check)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${command}.exe\"
                                COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(FILES ${windows_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
# Named for the Windows it runs on, as its folder inside is: win64 for 64-bit
# Windows (x86-64), win32 for 32-bit Windows (i686), which 64-bit Windows runs too.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME "macrolist-${PROJECT_VERSION}-win64")
else()
  set(CPACK_PACKAGE_FILE_NAME "macrolist-${PROJECT_VERSION}-win32")
endif()
# The time stamps in the ZIP, and those that strip writes into the executables
# as it installs them, are SOURCE_DATE_EPOCH, the last commit's time unless it is
# given, as in the Debian packages.
set(CPACK_MACROLIST_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/source_date.cmake)
include(CPack)
