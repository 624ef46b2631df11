/*
 * Gathers the report in one fixed buffer and writes it out when it fills or the report ends.
 * row_start parts the finished rows, which may be written, from the row under way. finish_report
 * must be called last, or the rows still held are lost.
 */
#include "check/report_output.h"

#include <cstring>

#include "platform/message.h"

namespace {

char held[65536];
std::size_t held_length = 0;
std::size_t row_start = 0;  // where the row under way starts in held
bool failed = false;
int failure = 0;

void write_now(const char* bytes, std::size_t size)
{
    // After the first failure nothing more is written, so failure keeps that write's error.
    if (!failed && size > 0 && !write_to_stream(message_stream::output, bytes, size, failure))
        failed = true;
}

}  // namespace

void report_put(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t room = sizeof held - held_length;
        if (text.size() <= room) {
            std::memcpy(held + held_length, text.data(), text.size());
            held_length += text.size();
            return;
        }
        // With 65000 bytes held, row_start at 64900 and 1000 more to add, the first 64900 are
        // written, the other 100 move to the front, and the text then fits.
        if (row_start > 0) {
            // The whole rows before this one go first.
            write_now(held, row_start);
            std::memmove(held, held + row_start, held_length - row_start);
            held_length -= row_start;
            row_start = 0;
            continue;
        }
        std::memcpy(held + held_length, text.data(), room);
        write_now(held, sizeof held);
        held_length = 0;
        text.remove_prefix(room);
    }
}

void report_end_row(std::string_view line_end)
{
    report_put(line_end);
    row_start = held_length;
}

bool report_refused()
{
    return failed;
}

bool finish_report(int& error)
{
    write_now(held, held_length);
    held_length = row_start = 0;
    error = failure;
    return !failed;
}
