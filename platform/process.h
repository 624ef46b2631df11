// Readying the process for a batch of conversions.
#pragma once

// Called first: a standard stream that was closed when the program started is held
// on the null device, so that no input or listing opened later takes its place, and
// it takes no message; the signals of a reader that went away (SIGPIPE) and of the
// file-size limit (SIGXFSZ) are ignored, so that they come back as failed writes of
// the one file concerned instead of ending the batch.
void start_batch();
