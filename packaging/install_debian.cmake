# What cmake --install puts in place on POSIX systems, and the Debian package
# cpack -G DEB makes of it.

include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)

# Compresses source into the build folder as Debian installs documentation:
# gzip -9n, with no name or time stamp inside, so the bytes depend on the text alone.
function(add_gzipped_file source name)
  set(plain ${PROJECT_BINARY_DIR}/packaging/${name})
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
                     COMMAND ${GZIP} -9nf ${plain}
                     DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY macrolist_gzipped_files ${plain}.gz)
endfunction()

add_gzipped_file(${PROJECT_SOURCE_DIR}/macrolist/macrolist.1 macrolist.1)
add_gzipped_file(${PROJECT_SOURCE_DIR}/check/macrolist-check.1 macrolist-check.1)
add_gzipped_file(${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
get_property(gzipped_files GLOBAL PROPERTY macrolist_gzipped_files)
add_custom_target(macrolist_documentation ALL DEPENDS ${gzipped_files})

# The copyright file in Debian's machine-readable form, from LICENSE.
include(${PROJECT_SOURCE_DIR}/packaging/licence.cmake)

set(CPACK_PACKAGE_DESCRIPTION "\
macrolist reads the key macro files of an old DOS keyboard-macro program,
binary tables of 4608 bytes that assign typed text and keystrokes to keys,
and writes each out beside it as a plain-text listing, one line per key.
It is for people who still hold such files and want to read, compare,
archive or search their macros on today's machines.

The listings are byte for byte the same on every system, with DOS line
ends. The tool takes nothing but file names, never changes an input, and
reports each file it cannot convert in one line, so it can be run over
whole trees of files. macrolist-check, beside it, checks a tree against its
listings without changing anything, and reports every file as a row of CSV
with the reason for any refusal and the SHA-256 of the file and its listing.")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
               ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)

# Installed binaries are stripped as Debian strips them, sections that only
# record the tools that built them included.
install(TARGETS macrolist macrolist-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(command macrolist macrolist-check)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                        --remove-section=.comment --remove-section=.note
                                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\"
                                COMMAND_ERROR_IS_FATAL ANY)")
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/packaging/macrolist.1.gz ${PROJECT_BINARY_DIR}/packaging/macrolist-check.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows the C library of this machine's architecture only: the
  # package for another depends on the libc6 that has every symbol version the
  # executable asks for, found when it is packed (see source_date.cmake).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${MACROLIST_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_MACROLIST_EXECUTABLES ${CMAKE_BINARY_DIR}/macrolist ${CMAKE_BINARY_DIR}/macrolist-check)
  set(CPACK_MACROLIST_OBJDUMP ${CMAKE_OBJDUMP})
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_MACROLIST_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/source_date.cmake)
include(CPack)
