// Reading a key macro file: the bytes at its start, and which file was read.
#pragma once

#include <cstddef>

#include "platform/file_identity.h"

// The longest file name, in bytes, that this program opens: every POSIX system in
// use takes at least this much (Linux refuses PATH_MAX, 4096 bytes, and more), and
// it is well beyond what Windows paths allow. A longer name is refused as the system
// refuses one, so the listing name of any name that opened has a bounded length.
constexpr std::size_t LONGEST_FILE_NAME = 4095;

// Opens the file name and reads its first bytes, up to capacity, into bytes; size
// tells how many there were. identity is the file that was read. False, with
// nothing read, when the name is too long, the file cannot be opened or read, or it
// is not a regular file (a directory, a device, a pipe): nothing but a file on disk
// is read, so no input can make the program wait.
bool read_input_file(const char* name, unsigned char* bytes, std::size_t capacity,
                     std::size_t& size, file_identity& identity);
