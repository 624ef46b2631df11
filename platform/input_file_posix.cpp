#include "platform/input_file.h"

#include <fcntl.h>

#include <cstring>

#include "platform/posix_calls.h"

// Reads until capacity bytes are in or the file ends.
static bool read_start(int fd, unsigned char* bytes, std::size_t capacity, std::size_t& size)
{
    size = 0;
    while (size < capacity) {
        const ssize_t got = retrying([&] { return read(fd, bytes + size, capacity - size); });
        if (got < 0)
            return false;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    return true;
}

bool read_input_file(const char* name, unsigned char* bytes, std::size_t capacity,
                     std::size_t& size, file_identity& identity)
{
    if (strnlen(name, LONGEST_FILE_NAME + 1) > LONGEST_FILE_NAME)
        return false;
    // Without O_NONBLOCK, opening a pipe would wait for a writer.
    const int fd = retrying([&] { return open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    struct stat status;
    const bool read = status_of(fd, status) && S_ISREG(status.st_mode) &&
                      read_start(fd, bytes, capacity, size);
    if (read)
        identity = identity_in(status);
    close_descriptor(fd);
    return read;
}
