#include "platform/input_file.h"

#include <fcntl.h>

#include <cstring>

#include "platform/posix_calls.h"

bool open_input_file(input_file& input, const char* name)
{
    if (strnlen(name, LONGEST_FILE_NAME + 1) > LONGEST_FILE_NAME)
        return false;
    const int fd = retrying([&] { return open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    input.handle = fd;
    return fd >= 0;
}

// Reading at offset 0 takes the start of a file and is refused by what has no
// start (a pipe, a terminal: ESPIPE) before a byte is read from it.
bool read_input_start(input_file& input, unsigned char* bytes, std::size_t capacity, std::size_t& size)
{
    const int fd = static_cast<int>(input.handle);
    size = 0;
    while (size < capacity) {
        const ssize_t got = retrying([&] {
            return pread(fd, bytes + size, capacity - size, static_cast<off_t>(size));
        });
        if (got < 0)
            return false;
        if (got == 0)
            break;
        size += static_cast<std::size_t>(got);
    }
    return true;
}

void close_input_file(input_file& input)
{
    close_descriptor(static_cast<int>(input.handle));
    input.handle = -1;
}
