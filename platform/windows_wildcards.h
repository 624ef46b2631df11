// Wildcards on Windows, where the program expands * and ? itself, as Windows
// tools do, since cmd.exe leaves them as typed.
#pragma once

#include "platform/process.h"

// What a pattern came to.
enum class wildcard_result { matched, no_match, out_of_memory };

// Calls take with every file the pattern matches, in the system's order, each
// named as the pattern's folder, as typed, followed by the file's name: all are
// found before the first is converted, since a folder's search may go on to return
// files created in it after the search began, such as the listings the
// conversions write. Folders do not match. The search takes the pattern in the
// long form that every open takes, so that a folder past 260 characters is
// searched as any other. When memory for the list runs out, none is converted.
wildcard_result expand_wildcards(const wchar_t* pattern, void (*take)(const char* name, argument_kind kind));
