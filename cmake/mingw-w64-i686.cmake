# Cross-builds the Windows executable for 32-bit PCs (i686, which runs on 64-bit
# Windows too) with Debian's g++-mingw-w64-i686-posix, and runs what it builds
# under Wine's 32-bit half (wine32, from Debian's i386 architecture) in a prefix
# that is a 32-bit Windows (see mingw-w64.cmake); its ZIP is
# macrolist-VERSION-win32.zip:
#
#     cmake -S . -B build-windows32 --toolchain cmake/mingw-w64-i686.cmake

set(CMAKE_SYSTEM_PROCESSOR i686)
set(MACROLIST_MINGW_TRIPLET i686-w64-mingw32)
set(MACROLIST_WINE /usr/lib/wine/wine)
set(MACROLIST_WINE_ARCH WINEARCH=win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
