// Creating, writing and closing a listing file, which must never be its own input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/input_file.h"

// An open listing: a file descriptor, or a Windows handle.
struct listing_file {
    std::intptr_t handle;
};

// Creates the listing name for writing, or empties the file of that name, but only
// once it is known not to be the open file input: a listing that does not exist
// yet is created exclusively, which proves it new; an existing one, reached through
// any link, is opened without truncating, compared with input by the identity the
// system gives each open file, and emptied only when it is another file. False,
// with nothing created or changed, when any step fails or the file is the input
// itself. A file that is not a regular file (a device) is written through as it
// is; so is a link, whose owner and mode stay.
bool create_listing_file(listing_file& listing, const char* name, const input_file& input);

// Writes size bytes at the end of what was written, continuing after a partial
// write. False when the file does not take them all.
bool write_listing_file(listing_file& listing, const unsigned char* bytes, std::size_t size);

// Closes the listing. False when the close reports that what was written may be lost.
bool close_listing_file(listing_file& listing);
