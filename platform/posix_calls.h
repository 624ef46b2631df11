// The POSIX calls that the platform layer makes, each made again when a signal
// interrupts it, so that an interruption is never taken for a failure.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstddef>

#include "platform/file_identity.h"

// Makes the call, which returns -1 on failure, again for as long as it is interrupted.
template <typename Call>
auto retrying(Call call)
{
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

inline bool status_of(int fd, struct stat& status)
{
    return retrying([&] { return fstat(fd, &status); }) == 0;
}

inline file_identity identity_in(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// False when the close reports a failure, or is interrupted: Linux has released the
// descriptor then, so it is not closed again, as that could close a descriptor
// opened since; but whether what was written reached the file (a network file
// system reports late write errors at the close) is not known.
inline bool close_descriptor(int fd)
{
    return close(fd) == 0;
}

// Writes every piece in order, continuing after a partial write, and returns how
// many bytes were written: all of them, but when the file takes no more.
std::size_t write_pieces(int fd, iovec* pieces, int count);
