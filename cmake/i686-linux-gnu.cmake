# Cross-builds for 32-bit PC Linux with Debian's g++-i686-linux-gnu, and runs what
# it builds under qemu-i386 (see linux-cross.cmake):
#
#     cmake -S . -B build-i686 --toolchain cmake/i686-linux-gnu.cmake

set(MACROLIST_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MACROLIST_QEMU qemu-i386)
set(MACROLIST_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
