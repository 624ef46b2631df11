# What the Windows cross builds share; each toolchain file of the form
# mingw-w64-PROCESSOR.cmake names its target and includes this one. Debian's
# MinGW-w64 (the posix thread flavour, which has what GoogleTest needs) builds,
# and Wine runs what it builds, in a prefix of its own in the build folder:
#
#     cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
#     cmake --build build-windows --parallel
#     ctest --test-dir build-windows
#     cd build-windows && cpack -G ZIP
#
# The tests expect Wine's server to be up and the prefix made (wineserver -p, then
# wineboot), as the README's commands do.

set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MACROLIST_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MACROLIST_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MACROLIST_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MACROLIST_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs only the DLLs every Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(MACROLIST_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH "The Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${MACROLIST_WINE_PREFIX}" ${MACROLIST_WINE_ARCH} WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=" ${MACROLIST_WINE})
