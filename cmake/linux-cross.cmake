# What the cross builds for other Linux machines share; each toolchain file of the
# form TRIPLET.cmake names its target and includes this one. Debian's cross
# compiler g++-TRIPLET builds, and qemu-user runs what it builds, with the target's
# C library from /usr/TRIPLET: ctest runs the suites that way, and the end-to-end
# tests start the converter through the same emulator. (With no binfmt_misc, a
# foreign executable runs only so.) GoogleTest is built for the target from
# Debian's googletest sources.
#
#     cmake -S . -B build-TARGET --toolchain cmake/TRIPLET.cmake
#     cmake --build build-TARGET --parallel
#     ctest --test-dir build-TARGET
#     (cd build-TARGET && cpack -G DEB)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${MACROLIST_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MACROLIST_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${MACROLIST_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${MACROLIST_QEMU} -L /usr/${MACROLIST_TRIPLET})
