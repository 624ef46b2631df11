/*
 * Passes message lines and plain bytes to write_pieces, and counts a write as done only when the
 * total equals the bytes asked for.
 */
#include "platform/message.h"

#include "platform/posix_calls.h"

const std::string_view TEXT_LINE_END = "\n";

// Writes the whole line in one call: a line that fits PIPE_BUF reaches a pipe
// whole, however many writers share it.
bool write_message_line(message_stream stream, std::string_view what, std::string_view name)
{
    static constexpr char open_quote[] = " \"", close_quote[] = "\"\n";
    iovec pieces[] = {
        {const_cast<char*>(what.data()), what.size()},
        {const_cast<char*>(open_quote), sizeof open_quote - 1},
        {const_cast<char*>(name.data()), name.size()},
        {const_cast<char*>(close_quote), sizeof close_quote - 1},
    };
    // Each sizeof counts the ending zero, hence the 2 taken off: 3 + 3 - 2 gives 4. Added up
    // beforehand, as write_pieces changes the lengths.
    const std::size_t size = what.size() + name.size() + sizeof open_quote + sizeof close_quote - 2;
    const int fd = stream == message_stream::output ? STDOUT_FILENO : STDERR_FILENO;
    return write_pieces(fd, pieces, 4) == size;
}

bool write_to_stream(message_stream stream, const char* bytes, std::size_t size, int& error)
{
    iovec piece{const_cast<char*>(bytes), size};
    // A write that returns 0 sets no error; cleared here, errno then stays 0 and ENOSPC is
    // reported.
    errno = 0;
    if (write_pieces(stream == message_stream::output ? STDOUT_FILENO : STDERR_FILENO, &piece, 1) == size)
        return true;
    error = errno != 0 ? errno : ENOSPC;
    return false;
}
