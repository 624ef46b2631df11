// Reading a key macro file: the bytes at its start, from a file kept open until
// its conversion is done, so that the listing can be compared with the very file
// that was read.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest file name, in bytes, that this program opens. Every POSIX system in
// use takes at least this much (Linux refuses PATH_MAX, 4096 bytes, and more).
// Windows takes longer ones in the \\?\ form, up to 32,767 UTF-16 units (some
// 98,000 bytes of UTF-8), but this program does not: a longer name is refused as
// though the system had refused it ("Unable to open"), so that the listing name of
// any name that opened has a bounded length.
constexpr std::size_t LONGEST_FILE_NAME = 4095;

// An open input: a file descriptor, or a Windows handle.
struct input_file {
    std::intptr_t handle;
};

// Opens the file name for reading, without waiting for anything: a pipe with no
// writer does not hold the open up. False when the name is too long or the file
// cannot be opened.
bool open_input_file(input_file& input, const char* name);

// Reads the file's first bytes, up to capacity, into bytes; size tells how many
// there were. False when the file cannot be read from its start: a directory, or
// what is no file but a stream, such as a pipe or a terminal, of which nothing is
// read; or a read that fails.
bool read_input_start(input_file& input, unsigned char* bytes, std::size_t capacity, std::size_t& size);

void close_input_file(input_file& input);
