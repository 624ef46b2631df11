// The message lines, one for each file that could not be converted.
#pragma once

#include <cstddef>
#include <string_view>

// Writes the line: what, a blank, the name in double quotes, the line end. It goes
// to standard output in one write, at once, so that the lines of processes sharing
// that output never mix; if standard output does not take it, the same line goes
// to standard error; if that fails too, the line is lost and nothing more is tried.
void write_message(std::string_view what, std::string_view name);

// The standard streams a message can go to.
enum class message_stream { output, error };

// Keeps every message off the stream from now on: start_batch calls it for a
// standard stream that was closed when the program started.
void refuse_messages_on(message_stream stream);

// Whether the stream takes messages: false when it was closed at the start.
bool takes_messages_on(message_stream stream);

// Writes the text to the stream with each line feed as the system ends its text
// lines: a line feed alone on POSIX systems, carriage return and line feed on
// Windows. False, with the system's error, when the stream does not take it all.
bool write_text(message_stream stream, std::string_view text, int& error);

// How the system ends a line of text: each system's half says.
extern const std::string_view TEXT_LINE_END;

// Writes the bytes to the stream as they are, continuing after a partial write;
// to a Windows console as UTF-16 text, so that every name shows whatever the
// console's code page. False, with the system's error, when the stream does not
// take them all.
bool write_to_stream(message_stream stream, const char* bytes, std::size_t size, int& error);

// Each system's own half of write_message: writes the line to the stream in one
// call, as that system ends its lines. False when the stream does not take it all.
bool write_message_line(message_stream stream, std::string_view what, std::string_view name);
