# Cross-builds the Windows executable for 64-bit PCs (x86-64) with Debian's
# g++-mingw-w64-x86-64-posix, and runs what it builds under Wine's 64-bit half
# (see mingw-w64.cmake); its ZIP is macrolist-VERSION-win64.zip:
#
#     cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MACROLIST_MINGW_TRIPLET x86_64-w64-mingw32)
set(MACROLIST_WINE /usr/lib/wine/wine64)
set(MACROLIST_WINE_ARCH "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
