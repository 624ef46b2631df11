// The name of a file's listing: the file's name with its extension replaced by,
// or extended with, ".kbl", beside it.
#pragma once

#include <string_view>

#include "platform/input_file.h"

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

// Why a listing that would be the file itself is not made, in the words every view
// of a file gives.
constexpr const char* LISTING_IS_THE_FILE = "the listing's name is the file itself";
