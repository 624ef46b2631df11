// Readying the process for a batch of conversions, and the names it converts.
#pragma once

// Called first: a standard stream that was closed when the program started is held
// on the null device, so that no input or listing opened later takes its place, and
// it takes no message; the signals of a reader that went away (SIGPIPE) and of the
// file-size limit (SIGXFSZ) are ignored, so that they come back as failed writes of
// the one file concerned instead of ending the batch; and stop requests are caught
// (see stop_requests.h).
void start_batch();

// What an argument stands for: a file name, or a wildcard pattern whose matches
// could not all be listed (on Windows, when memory for them ran out), of which no
// file is converted.
enum class argument_kind { file_name, unlisted_pattern };

// Calls take with every file name the command line gives, in order, as UTF-8
// text. On POSIX systems these are the arguments as they are; on Windows they come
// from the wide command line, so that names in any script arrive whole, and an
// argument with * or ? stands for the files it matches, as there Windows tools
// expand wildcards themselves (a pattern that matches none is taken as a name).
void for_each_file_name(int argc, char* argv[], void (*take)(const char* name, argument_kind kind));

// Called first by a command that only reads files: a standard stream that was
// closed when the program started is held on the null device, so that no file
// opened later takes its place, and takes no message (takes_messages_on says so);
// and a reader of its output that went away (SIGPIPE) comes back as a failed
// write, which the command reports, instead of ending it unsaid.
void start_reading_command();

// Calls take with every argument after the program's name, in order, as UTF-8
// text, as typed: on Windows from the wide command line, as for_each_file_name.
void for_each_argument(int argc, char* argv[], void (*take)(const char* argument));

// Calls take with the file name an argument gives: itself on POSIX systems; on
// Windows, where the argument holds * or ?, every file it matches, as
// for_each_file_name expands them.
void for_each_match(const char* argument, void (*take)(const char* name, argument_kind kind));
