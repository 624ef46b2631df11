// Wildcards on Windows, where the program expands * and ? itself, as Windows
// tools do, since cmd.exe leaves them as typed.
#pragma once

#include "platform/process.h"

// Whether the name, a file's long name, matches the pattern's last part as
// Windows tools match it, ignoring case: * for any characters, ? for one, or
// for none at the name's end, and a pattern ending in .* for a name with no
// extension too (KEYS.* takes KEYS). The system's own search matches a file's
// short 8.3 name as well, by which *.BIN takes KEYS.BINOLD: its finds go through
// this.
bool matches_long_name(const wchar_t* pattern, const wchar_t* name);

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
