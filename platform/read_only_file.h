// Reading files without changing them or anything about them, for a check that
// must leave every file as it found it: no open to write, no lock, no device or
// pipe opened at all (opening some changes them: a serial line, a tape), and, where
// the system allows it, no time of last access set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_identity.h"

enum class file_kind { regular, folder, pipe, device, socket, other };

// What the system says of a file.
struct file_facts {
    file_kind kind;
    file_identity identity;
    std::int64_t size;      // its bytes, for a regular file
    std::int64_t modified;  // when its bytes last changed, in seconds since 1970-01-01 UTC
};

// Looks the file name up, through any link. False, with the system's error, when
// it cannot be: it does not exist, or may not be looked at.
bool look_up_file(const char* name, file_facts& facts, int& error);

// Whether the name is a link (a symbolic link, or on Windows a junction too), not
// what it reaches.
bool names_a_link(const char* name);

// What stands behind a name that look_up_file refused, error its error, as far
// as looking tells, so that a check can say what a conversion would meet there
// without trying.
enum class missing_kind {
    nothing,          // nothing of that name: a file could be made there
    link_to_nothing,  // a link that reaches no file, into a folder that exists, where a file could be made
    dead_link,        // a link that reaches no folder, or a loop of links: no file can be made through it
    unknown,          // what the name reaches may not be looked at, or the look-up failed otherwise
};
missing_kind what_is_missing(const char* name, int error);

// An open file: a file descriptor, or a Windows handle.
struct read_only_file {
    std::intptr_t handle;
};

// Opens the file name to read it, only when it is a regular file: facts tell what
// it is, from the open file, or from looking it up when it is no regular file,
// which is not opened. False, with the system's error (0 for a file that is no
// regular file), when it is not opened.
bool open_read_only(read_only_file& file, const char* name, file_facts& facts, int& error);

// Reads up to room bytes after those read before; got is 0 at the end of the file.
// False, with the system's error, when the read fails.
bool read_more(read_only_file& file, unsigned char* bytes, std::size_t room, std::size_t& got, int& error);

// Reads up to room bytes of the open file from offset on, whatever read_more
// read before: fewer only where the file ends (got is 0 from its end on). False,
// with the system's error, when a read fails. Where read_more goes on after it
// differs between the systems: a file is read by ranges once it is read through.
bool read_at(read_only_file& file, std::uint64_t offset, unsigned char* bytes, std::size_t room, std::size_t& got,
             int& error);

void close_read_only(read_only_file& file);

// A stream of names to read: a file of any kind, opened to wait for what it
// brings, or standard input for "-". False, with the system's error, when it
// cannot be opened. It is read with read_more and closed with close_read_only,
// which leaves standard input open.
bool open_name_stream(read_only_file& file, const char* name, int& error);

// Room for the system's words for an error, their end included.
constexpr std::size_t ERROR_TEXT_BYTES = 256;

// The system's words for the error ("No such file or directory"), ended by a zero.
void system_error_text(int error, char (&text)[ERROR_TEXT_BYTES]);
