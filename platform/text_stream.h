// An output text file whose bytes are the same on every platform.
//
// The listings this tool writes are DOS text files: every line feed is stored as
// carriage return + line feed. The stream opens its file in binary mode and makes
// that translation itself, so no runtime adds or drops a byte. A null string is
// written as "(null)", as the DOS runtime printed it. The text is gathered in memory
// and reaches the file in one write when the stream is closed.
#pragma once

#include <cstddef>
#include <cstdio>

// Large enough for the longest listing a well-formed macro table can give.
constexpr std::size_t TEXT_STREAM_CAPACITY = 4 * 1024 * 1024;

struct text_stream {
    std::FILE* file;        // the file being written, or null while only gathering
    std::size_t length;     // bytes gathered so far
    bool overflowed;        // a byte did not fit, so the text is incomplete
    unsigned char bytes[TEXT_STREAM_CAPACITY];
};

// Starts gathering text with no file behind it; the bytes are read from the stream.
void text_open_in_memory(text_stream& stream);

// Creates the file at path, or truncates it, and starts gathering text for it.
// False when the file cannot be created.
bool text_create(text_stream& stream, const char* path);

// Writes the byte c (as unsigned char); a line feed goes out as carriage return + line feed.
void text_put_char(text_stream& stream, int c);

// Writes every byte of text as text_put_char does; a null text writes "(null)".
void text_put_string(text_stream& stream, const char* text);

// Writes what was gathered to the file, flushes and closes it. False when any of
// that failed or the text overflowed the stream, so the file is not complete.
bool text_close(text_stream& stream);
