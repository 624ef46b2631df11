// Where the report's rows go: standard output, gathered and written in pieces of
// whole rows, so that a console shows no character cut in two; a row longer than
// the room is written by itself, in pieces, as it is made.
#pragma once

#include <string_view>

// Adds text to the row under way.
void report_put(std::string_view text);

// Ends the row under way with its line end.
void report_end_row(std::string_view line_end);

// False once standard output has refused a write: nothing after it reaches it.
bool report_refused();

// Writes whatever is held. False, with the system's error, when standard output
// did not take every byte, from the first write that failed on.
bool finish_report(int& error);
