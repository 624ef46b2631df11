// An output text file whose bytes are the same on every platform.
//
// The listings this tool writes are DOS text files: every line feed is stored as
// carriage return + line feed. The stream opens its file in binary mode and makes
// that translation itself, so no runtime adds or drops a byte. A null string is
// written as "(null)", as the DOS runtime printed it. The text is gathered in memory
// and reaches the file in one write when the stream is closed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/listing_file.h"

// Large enough for the longest listing a well-formed macro table can give.
constexpr std::size_t TEXT_STREAM_CAPACITY = 4 * 1024 * 1024;

// What a null string is written as.
constexpr std::string_view NULL_STRING_TEXT = "(null)";

// A text of at most SHORT_RUN_BYTES bytes with no line feed, kept in a block of that
// size so that it is written in one fixed-size move.
constexpr std::size_t SHORT_RUN_BYTES = 16;
struct short_run {
    char bytes[SHORT_RUN_BYTES];
    std::size_t length;
};

struct text_stream {
    bool to_file;           // false while only gathering in memory
    listing_file file;      // the file the text goes to
    std::size_t length;     // bytes gathered so far, at most TEXT_STREAM_CAPACITY
    bool overflowed;        // a byte did not fit, so the text is incomplete
    // The slack past the capacity takes the rest of a short run's block.
    unsigned char bytes[TEXT_STREAM_CAPACITY + SHORT_RUN_BYTES];
};

// Starts gathering text with no file behind it; the bytes are read from the stream.
void text_open_in_memory(text_stream& stream);

// Creates the listing file at path, or empties it, and starts gathering text for
// it; the file input is never emptied (see create_listing_file). False when the
// file cannot be created.
bool text_create(text_stream& stream, const char* path, const file_identity& input);

// Writes the byte c (as unsigned char); a line feed goes out as carriage return + line feed.
void text_put_char(text_stream& stream, int c);

// Writes every byte of text as text_put_char does; a null text writes "(null)".
void text_put_string(text_stream& stream, const char* text);

// Writes size bytes that hold no line feed, as they are, in one copy: the quick way
// for text known in advance, such as names.
inline void text_put_run(text_stream& stream, const char* run, std::size_t size)
{
    const std::size_t room = TEXT_STREAM_CAPACITY - stream.length;
    if (size > room) {
        size = room;
        stream.overflowed = true;
    }
    std::memcpy(stream.bytes + stream.length, run, size);
    stream.length += size;
}

// Writes the short run as text_put_run does.
inline void text_put_short_run(text_stream& stream, const short_run& run)
{
    if (run.length > TEXT_STREAM_CAPACITY - stream.length) {
        text_put_run(stream, run.bytes, run.length);
        return;
    }
    std::memcpy(stream.bytes + stream.length, run.bytes, SHORT_RUN_BYTES);
    stream.length += run.length;
}

// Writes what was gathered to the file, flushes and closes it. False when any of
// that failed or the text overflowed the stream, so the file is not complete.
bool text_close(text_stream& stream);
