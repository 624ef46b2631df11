// The converter's control flow: one key macro file after another.
#pragma once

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
