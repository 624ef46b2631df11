#include "platform/message.h"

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
