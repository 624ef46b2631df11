# cmake -DIN=FILE -DOUT=FILE [-DGROFF=groff] -P windows_text.cmake
#
# Writes OUT as Windows text, every line ending in CR LF: with GROFF, the manual
# page IN rendered as plain text (no bold, no underline, no escape sequences);
# without, the text file IN as it is.
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN} OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not render ${IN}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
