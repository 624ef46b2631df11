// Creating, writing and closing a listing file, which must never be its own input,
// and which one conversion at a time writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/input_file.h"

// An open listing: a file descriptor, or a Windows handle.
struct listing_file {
    std::intptr_t handle;
};

// How long a conversion waits, in all, for another one that holds its listing.
constexpr int LISTING_WAIT_MILLISECONDS = 10000;

// Creates the listing name for a listing of size bytes, or opens the file of that
// name, but only once it is known not to be the open file input: a listing that
// does not exist yet is created exclusively, which proves it new; an existing one,
// reached through any link, is opened without truncating and compared with input
// by the identity the system gives each open file (on Windows first through a
// handle that no other program's handle holds up, so that the input is refused at
// once). Then the listing is held to this conversion until it is closed: another
// conversion of the same name, in any process, waits for it, as a conversion waits
// for a file server's lease on it to end, for LISTING_WAIT_MILLISECONDS in all, so
// a listing is always one conversion's whole. Where a file system has no locks at
// all, the listing is written without one; any other failure of the lock fails the
// call. On POSIX systems a file that holds more than size bytes is emptied, and
// one that holds as many or fewer is written over; on Windows an existing file is
// always emptied. False when any step fails, the file is the input itself, or the
// wait ends, with nothing changed: a file that this call created is removed again,
// while no other conversion can have written it (this one holds it, or never
// waited for another holder); after a wait it is the other's, and stays. A
// listing that its creator removed before this call held it is made again. On
// POSIX systems the open that served the last listing is tried first: a run over
// a folder, its listings all new or all there, makes one open of each.
// A file that is not a regular file (a device) is written through as it is; so is
// a link, whose owner and mode stay.
//
// From the call on, a stop request waits until close_listing_file (but in a
// wait, which it ends), so that a stopped run leaves the listing whole; a failed
// call, and a listing that is no regular file, let stop requests end the run at
// once again.
bool create_listing_file(listing_file& listing, const char* name, const input_file& input, std::size_t size);

// Writes size bytes at the start of the listing, continuing after a partial write.
// False when the file does not take them all; it then holds the start of them,
// and nothing of the earlier file after them.
bool write_listing_file(listing_file& listing, const unsigned char* bytes, std::size_t size);

// Closes the listing and lets other conversions have it, and stop requests end
// the run again. False when the close reports that what was written may be lost.
bool close_listing_file(listing_file& listing);
