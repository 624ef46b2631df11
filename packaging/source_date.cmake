# Read by cpack before it packs: unless SOURCE_DATE_EPOCH is given, the time
# stamps in the package are the time of the last commit, so that two builds of
# one commit give the same bytes. A package for another architecture depends on
# libc6 of at least the newest symbol version its executables ask for.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_MACROLIST_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(git_result EQUAL 0 AND commit_time)
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()

if(CPACK_MACROLIST_EXECUTABLES)
  set(symbols "")
  foreach(executable ${CPACK_MACROLIST_EXECUTABLES})
    execute_process(COMMAND "${CPACK_MACROLIST_OBJDUMP}" -T "${executable}"
                    OUTPUT_VARIABLE executable_symbols COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND symbols "${executable_symbols}")
  endforeach()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
  list(TRANSFORM versions REPLACE "GLIBC_" "")
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL)
  list(POP_BACK versions newest)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
