// The check of one file: what macrolist makes of it, held against the listing
// it would have written, read only. The file and its listing are read whole, for
// their checksums, in fixed room: a file of any size costs time, not memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/sha256.h"

// What a check finds, in the report's words (result_words).
enum class check_result { listing, listing_differs, listing_missing, damaged, not_key_macro_file, unreadable };

const char* result_words(check_result result);

// The line macrolist writes for the file, as far as a check tells it: none when
// it would write the listing.
enum class check_message { none, unable_to_open, invalid_macro_file, unable_to_create };

// Room for the words of why, their end included.
constexpr std::size_t CHECK_DETAIL_BYTES = 320;

struct file_check {
    check_result result;
    check_message message;
    char detail[CHECK_DETAIL_BYTES];        // why, in words a person reads; "" when all is well
    bool holds_no_file;                     // a pipe, device, socket, or a link to a folder or to nothing
    bool listed;                            // the table converts: keys and the listing's name apply
    bool recorded;                          // the table converts or is damaged: remnant_nodes and the record apply
    int keys;                               // the keys that have a macro
    int remnant_nodes;                      // the nodes in remnants (macro/remnants.h)
    bool read_whole;                        // bytes and sha256 apply
    std::int64_t bytes;                     // the file's size
    char sha256[SHA256_HEX_BYTES];          // of the whole file
    bool listing_read;                      // listing_sha256 and converted_at apply
    char listing_sha256[SHA256_HEX_BYTES];  // of the listing on disk
    std::int64_t converted_at;              // when the listing's bytes last changed, seconds since 1970 UTC
};

// Checks the file name: reads it whole, converts it in memory as macrolist does,
// and reads the listing macrolist writes for it, to compare. The model then
// holds the file's table, for its record, when recorded says so.
void check_file(const char* name, file_check& check);

// The check of a file that could not even be looked up, or of a folder that could
// not be read, for the system's error.
void check_failed(int error, file_check& check);

// Hands put the bytes of the file name after its table, in pieces, for its
// check, whose table converted: those the check held, or, for a file too long
// to hold them, all it reads again. False when what it reads again is not the
// file checked: with the system's error number in error when it cannot be read
// again, or 0 when its size or SHA-256 are not the check's.
bool put_trailing(const char* name, const file_check& check, void (*put)(const unsigned char* bytes, std::size_t size),
                  int& error);

// Whether the table of the file name converts, from its first bytes alone.
bool file_converts(const char* name);
