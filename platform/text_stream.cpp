#include "platform/text_stream.h"

static void put_byte(text_stream& stream, unsigned char byte)
{
    if (stream.length == TEXT_STREAM_CAPACITY) {
        stream.overflowed = true;
        return;
    }
    stream.bytes[stream.length++] = byte;
}

void text_open_in_memory(text_stream& stream)
{
    stream.to_file = false;
    stream.length = 0;
    stream.overflowed = false;
}

bool text_create(text_stream& stream, const char* path, const file_identity& input)
{
    text_open_in_memory(stream);
    stream.to_file = create_listing_file(stream.file, path, input);
    return stream.to_file;
}

void text_put_char(text_stream& stream, int c)
{
    if (c == '\n')
        put_byte(stream, '\r');
    put_byte(stream, static_cast<unsigned char>(c));
}

void text_put_string(text_stream& stream, const char* text)
{
    if (text == nullptr) {
        text_put_run(stream, NULL_STRING_TEXT.data(), NULL_STRING_TEXT.size());
        return;
    }
    for (; *text != '\0'; ++text)
        text_put_char(stream, *text);
}

bool text_close(text_stream& stream)
{
    bool complete = !stream.overflowed;
    if (stream.to_file) {
        complete = write_listing_file(stream.file, stream.bytes, stream.length) && complete;
        complete = close_listing_file(stream.file) && complete;
    }
    text_open_in_memory(stream);
    return complete;
}
