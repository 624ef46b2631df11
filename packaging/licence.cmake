# The holder of the copyright and the terms of the licence, from LICENSE, for the
# copyright files of the Debian packages in Debian's machine-readable form:
# MACROLIST_COPYRIGHT, and MACROLIST_LICENCE_TERMS, each line indented by one
# blank and a blank line as " .".
file(READ ${CMAKE_CURRENT_LIST_DIR}/../LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" _ "${licence}")
set(MACROLIST_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" terms_start)
string(SUBSTRING "${licence}" ${terms_start} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " MACROLIST_LICENCE_TERMS "${terms}")
