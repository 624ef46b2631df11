# Cross-builds for 64-bit ARM Linux, as on a Raspberry Pi with a 64-bit system,
# with Debian's g++-aarch64-linux-gnu, and runs what it builds under qemu-aarch64
# (see linux-cross.cmake):
#
#     cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake

set(MACROLIST_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(MACROLIST_QEMU qemu-aarch64)
set(MACROLIST_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
