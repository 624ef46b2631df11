/*
 * Starts a text_stream with or without a file behind it and finishes it; the text reaches the file
 * only in text_close.
 */
#include "platform/text_stream.h"

void text_open_in_memory(text_stream& stream)
{
    stream.to_file = false;
    stream.length = 0;
    stream.overflowed = false;
}

bool text_create(text_stream& stream, const char* path, const input_file& input)
{
    stream.to_file = create_listing_file(stream.file, path, input, stream.length);
    return stream.to_file;
}

bool text_close(text_stream& stream)
{
    bool complete = !stream.overflowed;
    if (stream.to_file) {
        // Each call stands left of &&, so an overflow or a failed write does not skip the closing.
        complete = write_listing_file(stream.file, stream.bytes, stream.length) && complete;
        complete = close_listing_file(stream.file) && complete;
    }
    text_open_in_memory(stream);
    return complete;
}
