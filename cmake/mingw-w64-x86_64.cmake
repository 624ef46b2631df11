# Cross-builds the Windows executable with Debian's MinGW-w64 (the posix thread
# flavour, which has what GoogleTest needs), and runs what it builds under Wine:
#
#     cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
#     cmake --build build-windows --parallel
#     ctest --test-dir build-windows
#     cd build-windows && cpack -G ZIP
#
# Wine keeps its prefix in the build folder; the tests expect its server to be
# up and the prefix made (wineserver -p, then wine64 wineboot), as .ci/run does.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs only the DLLs every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(MACROLIST_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "The Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${MACROLIST_WINE_PREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
    /usr/lib/wine/wine64)
