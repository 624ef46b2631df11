#include "platform/message.h"

#include "platform/posix_calls.h"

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
    const std::size_t size = what.size() + name.size() + sizeof open_quote + sizeof close_quote - 2;
    const int fd = stream == message_stream::output ? STDOUT_FILENO : STDERR_FILENO;
    return write_pieces(fd, pieces, 4) == size;
}
