# Cross-builds for IBM Z Linux, a machine that keeps numbers most significant byte
# first, with Debian's g++-s390x-linux-gnu, and runs what it builds under
# qemu-s390x (see linux-cross.cmake): the suites then test the loader's
# big-endian path.
#
#     cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake

set(MACROLIST_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(MACROLIST_QEMU qemu-s390x)
set(MACROLIST_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
