# Cross-builds for 32-bit ARM Linux with hardware floating point, as on a Raspberry
# Pi with a 32-bit system, with Debian's g++-arm-linux-gnueabihf, and runs what it
# builds under qemu-arm (see linux-cross.cmake):
#
#     cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake

set(MACROLIST_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(MACROLIST_QEMU qemu-arm)
set(MACROLIST_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
