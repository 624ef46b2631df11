/*
 * Tries a message line on standard output, then standard error, and splits longer texts into
 * lines, leaving the writing itself to each system's half.
 */
#include "platform/message.h"

// Indexed by the value of message_stream, so the order must match its enumerators.
static bool takes_messages[] = {true, true};  // standard output, standard error

void refuse_messages_on(message_stream stream)
{
    takes_messages[static_cast<int>(stream)] = false;
}

bool takes_messages_on(message_stream stream)
{
    return takes_messages[static_cast<int>(stream)];
}

void write_message(std::string_view what, std::string_view name)
{
    for (const message_stream stream : {message_stream::output, message_stream::error}) {
        if (takes_messages[static_cast<int>(stream)] && write_message_line(stream, what, name))
            return;
    }
}

bool write_text(message_stream stream, std::string_view text, int& error)
{
    // A line at a time, each with its end: texts here are a few lines.
    while (!text.empty()) {
        // With no line feed left, end is npos and line is the whole rest: "a\nb" gives "a" with a
        // line end, then "b" without one.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!write_to_stream(stream, line.data(), line.size(), error))
            return false;
        if (end == std::string_view::npos)
            return true;
        if (!write_to_stream(stream, TEXT_LINE_END.data(), TEXT_LINE_END.size(), error))
            return false;
        text.remove_prefix(end + 1);
    }
    return true;
}
