// Preloaded into a program, makes every read and write it asks for take only half
// of its bytes (one at least), as a pipe, a signal or a network file system may
// make them: a program that goes on after a partial read or write, from the right
// place, gives the same result as without it.

// Both the calls with 32-bit and with 64-bit file offsets are taken in, whichever
// the program was built with: here each keeps its own name. Nor are they the
// checked inline calls of _FORTIFY_SOURCE, which clang++ would not let these
// define again.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE

#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>

#include "support/preloaded_calls.h"

using preloaded::half_of;
using preloaded::half_of_pieces;
using preloaded::real;

extern "C" {

ssize_t read(int fd, void* bytes, std::size_t size)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t)>("read");
    return call(fd, bytes, half_of(size));
}

ssize_t pread(int fd, void* bytes, std::size_t size, off_t offset)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    return call(fd, bytes, half_of(size), offset);
}

ssize_t pread64(int fd, void* bytes, std::size_t size, off64_t offset)
{
    static const auto call = real<ssize_t (*)(int, void*, std::size_t, off64_t)>("pread64");
    return call(fd, bytes, half_of(size), offset);
}

ssize_t write(int fd, const void* bytes, std::size_t size)
{
    static const auto call = real<ssize_t (*)(int, const void*, std::size_t)>("write");
    return call(fd, bytes, half_of(size));
}

ssize_t writev(int fd, const iovec* pieces, int count)
{
    static const auto call = real<ssize_t (*)(int, const iovec*, int)>("writev");
    iovec half[64];
    const int taken = half_of_pieces(pieces, count, half, 64);
    return taken == 0 ? call(fd, pieces, count) : call(fd, half, taken);
}

}
