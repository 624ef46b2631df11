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
    stream.file = nullptr;
    stream.length = 0;
    stream.overflowed = false;
}

bool text_create(text_stream& stream, const char* path)
{
    text_open_in_memory(stream);
    stream.file = std::fopen(path, "wb");
    if (stream.file == nullptr)
        return false;
    // The stream is its own buffer: let the gathered text go straight to the file.
    std::setvbuf(stream.file, nullptr, _IONBF, 0);
    return true;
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
    if (stream.file != nullptr) {
        if (std::fwrite(stream.bytes, 1, stream.length, stream.file) != stream.length)
            complete = false;
        if (std::fflush(stream.file) != 0 || std::ferror(stream.file) != 0)
            complete = false;
        if (std::fclose(stream.file) != 0)
            complete = false;
    }
    text_open_in_memory(stream);
    return complete;
}
