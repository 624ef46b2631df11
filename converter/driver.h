// The converter's control flow: one key macro file after another.
#pragma once

#include <string_view>

#include "platform/input_file.h"
#include "platform/process.h"

// Converts the key macro file name into its listing beside it, or writes the one
// message line that says why it could not: the file cannot be opened, is not a
// valid table, or its listing cannot be created (it would replace the file itself)
// or fully written.
void convert_file(const char* name);

// Takes one argument of the command line: converts a file name, and reports a
// wildcard pattern whose matches could not be listed with "Unable to open". A stop
// asked for meanwhile then ends the run.
void take_argument(const char* name, argument_kind kind);

// A listing name: room for the longest name a file opens by and its new extension.
struct listing_name {
    char text[LONGEST_FILE_NAME + sizeof ".kbl"];
};

// The name with its extension replaced by, or extended with, ".kbl". Only a full
// stop after the last slash or backslash starts an extension. A name longer than
// LONGEST_FILE_NAME, which no file opens by, is cut there first.
listing_name make_listing_name(std::string_view name);

// The part of the name that its listing's name keeps, before ".kbl": two names
// with the same stem name the same listing.
std::string_view listing_stem(std::string_view name);
