// Preloaded into a program, makes some of its calls hang, as the environment
// asks, so that tests can put a run inside a read that never returns:
//
//   MACROLIST_TEST_READ_HANGS=1      a read of a file never returns

// Both the calls with 32-bit and with 64-bit file offsets are taken in, whichever
// the program was built with: here each keeps its own name.
#undef _FILE_OFFSET_BITS

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "support/preloaded_calls.h"

using preloaded::real;

namespace {

// The setting as a number, or 0 when it is not set.
long setting(const char* name)
{
    const char* const value = std::getenv(name);
    return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

bool is_file(int fd)
{
    return fd > 2;
}

[[noreturn]] void hang()
{
    for (;;)
        pause();
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* bytes, std::size_t size)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t)>("read");
    if (is_file(fd) && setting("MACROLIST_TEST_READ_HANGS") != 0)
        hang();
    return call(fd, bytes, size);
}

ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    if (is_file(fd) && setting("MACROLIST_TEST_READ_HANGS") != 0)
        hang();
    return call(fd, bytes, size, offset);
}

ssize_t pread64(int fd, void* bytes, std::size_t size, off64_t offset)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t, off64_t)>("pread64");
    if (is_file(fd) && setting("MACROLIST_TEST_READ_HANGS") != 0)
        hang();
    return call(fd, bytes, size, offset);
}

}
