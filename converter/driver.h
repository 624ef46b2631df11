// The converter's control flow: one key macro file after another.
#pragma once

#include <string>
#include <string_view>

// Converts the key macro file name into its listing beside it, or writes to
// standard output the one line that says why it could not: the file cannot be
// opened, is not a valid table, or its listing cannot be created (it would
// replace the file itself) or fully written.
void convert_file(const char* name);

// The name with its extension replaced by, or extended with, ".kbl". Only a full
// stop after the last slash or backslash starts an extension.
std::string make_listing_name(std::string_view name);
