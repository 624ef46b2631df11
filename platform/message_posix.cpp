#include "platform/message.h"

#include "platform/posix_calls.h"

static bool takes_messages[] = {true, true};  // standard output, standard error

void refuse_messages_on(message_stream stream)
{
    takes_messages[static_cast<int>(stream)] = false;
}

// Writes the whole line in one call: a line that fits PIPE_BUF reaches a pipe
// whole, however many writers share it.
static bool write_line(message_stream stream, std::string_view what, std::string_view name)
{
    if (!takes_messages[static_cast<int>(stream)])
        return false;
    static constexpr char open_quote[] = " \"", close_quote[] = "\"\n";
    iovec pieces[] = {
        {const_cast<char*>(what.data()), what.size()},
        {const_cast<char*>(open_quote), sizeof open_quote - 1},
        {const_cast<char*>(name.data()), name.size()},
        {const_cast<char*>(close_quote), sizeof close_quote - 1},
    };
    const int fd = stream == message_stream::output ? STDOUT_FILENO : STDERR_FILENO;
    return write_pieces(fd, pieces, 4);
}

void write_message(std::string_view what, std::string_view name)
{
    if (!write_line(message_stream::output, what, name))
        write_line(message_stream::error, what, name);
}
