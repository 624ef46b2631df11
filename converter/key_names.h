// The names of the 256 key codes, as the listing prints them.
#pragma once

#include <cstddef>

#include "macro/macro_file.h"

// Lower case, modifiers joined by a plus sign ("s+f1", "a+greyhome"). A slot holds a
// name, an empty name (printed as nothing) or null (printed as "(null)").
extern const char* const key_names[KEY_CODES];

// The length of the longest key name as printed, "(null)" included. No name holds
// a line feed.
constexpr std::size_t LONGEST_KEY_NAME = 11;
