// The listing's text, gathered in memory, with the same bytes on every platform.
//
// The listings this tool writes are DOS text files: every line feed is stored as
// carriage return + line feed. The stream makes that translation itself, so no
// runtime adds or drops a byte, and a null string is written as NULL_STRING_TEXT,
// "(null)", as the DOS runtime printed it. The whole text is gathered before the
// listing's file is created, and reaches it in one write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// Large enough for the longest listing a well-formed macro table can give.
constexpr std::size_t TEXT_STREAM_CAPACITY = 4 * 1024 * 1024;

// What a null string is written as.
constexpr std::string_view NULL_STRING_TEXT = "(null)";

// A text of fewer than SHORT_RUN_BYTES bytes with no line feed, kept in a block of
// that size with its length in the last byte, so that it is written in one
// fixed-size move and a table of them is small.
constexpr std::size_t SHORT_RUN_BYTES = 16;
struct short_run {
    unsigned char bytes[SHORT_RUN_BYTES];
};

constexpr std::size_t short_run_length(const short_run& run)
{
    return run.bytes[SHORT_RUN_BYTES - 1];
}

struct text_stream {
    std::size_t length;  // bytes gathered so far, at most TEXT_STREAM_CAPACITY
    // The slack past the capacity takes the rest of a short run's block.
    unsigned char bytes[TEXT_STREAM_CAPACITY + SHORT_RUN_BYTES];
};

// Starts the text afresh.
inline void text_open_in_memory(text_stream& stream)
{
    stream.length = 0;
}

// Text is written at the end of what was gathered, through a pointer: text_room
// gives the place for at most size bytes, the text_put functions write there and
// return the place after what they wrote, and text_written adds all that to the
// stream. When fewer than size bytes of room are left, text_room gives null.
inline unsigned char* text_room(text_stream& stream, std::size_t size)
{
    return size > TEXT_STREAM_CAPACITY - stream.length ? nullptr : stream.bytes + stream.length;
}

inline void text_written(text_stream& stream, const unsigned char* end)
{
    stream.length = static_cast<std::size_t>(end - stream.bytes);
}

// Writes the byte c (as unsigned char); a line feed goes out as carriage return + line feed.
constexpr unsigned char* text_put_char(unsigned char* out, int c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n')
        *out++ = '\r';
    *out++ = byte;
    return out;
}

// The text_put functions copy with std::copy_n, which the compiler turns into plain
// moves: text_room has already made sure of the room, so the checked library copy
// that a fortified build would otherwise call for each item is not needed.

// Writes size bytes that hold no line feed, as they are, in one copy: the quick way
// for text known in advance, such as names.
inline unsigned char* text_put_run(unsigned char* out, const void* run, std::size_t size)
{
    return std::copy_n(static_cast<const unsigned char*>(run), size, out);
}

// Writes the short run in one fixed-size move; the bytes after its length are
// written over by what follows, or fall in the stream's slack.
inline unsigned char* text_put_short_run(unsigned char* out, const short_run& run)
{
    std::copy_n(run.bytes, SHORT_RUN_BYTES, out);
    return out + short_run_length(run);
}
