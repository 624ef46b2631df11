// What the libraries that tests preload into the program share: the call of the
// system library that each stands in front of, and writes cut to half.
#pragma once

#include <dlfcn.h>
#include <sys/uio.h>

#include <cstddef>

namespace preloaded {

// The call of that name in the libraries after the preloaded one.
template <typename Call>
Call real(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

// Half of the bytes, one at least.
inline std::size_t half_of(std::size_t size)
{
    return size > 1 ? size / 2 : size;
}

// The pieces, cut into half, to hold half of their bytes in all; how many of
// them there are (room at most).
inline int half_of_pieces(const iovec* pieces, int count, iovec* half, int room)
{
    std::size_t total = 0;
    for (int n = 0; n < count; ++n)
        total += pieces[n].iov_len;
    std::size_t left = half_of(total);
    int taken = 0;
    for (int n = 0; n < count && taken < room && left > 0; ++n) {
        half[taken] = pieces[n];
        half[taken].iov_len = pieces[n].iov_len < left ? pieces[n].iov_len : left;
        left -= half[taken++].iov_len;
    }
    return taken;
}

}  // namespace preloaded
