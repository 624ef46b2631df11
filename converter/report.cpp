#include "converter/report.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "converter/driver.h"
#include "converter/utc_time.h"
#include "platform/message.h"

namespace {

// The rows are gathered here and written in pieces of whole rows, so that a
// console shows no character cut in two; a row longer than the room is written by
// itself, in pieces.
char held[65536];
std::size_t held_length = 0;
std::size_t row_start = 0;  // where the row under way starts in held
bool failed = false;
int failure = 0;

void write_now(const char* bytes, std::size_t size)
{
    if (!failed && size > 0 && !write_to_stream(message_stream::output, bytes, size, failure))
        failed = true;
}

void put(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t room = sizeof held - held_length;
        if (text.size() <= room) {
            std::memcpy(held + held_length, text.data(), text.size());
            held_length += text.size();
            return;
        }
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

void end_row()
{
    put("\r\n");
    row_start = held_length;
}

// A field as RFC 4180 writes it: in double quotes, each one doubled, when it
// holds a comma, a double quote, a carriage return or a line feed; else as it is.
void put_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        put(text);
        return;
    }
    put("\"");
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
        put(text.substr(0, quote + 1));
        put("\"");
    }
    put(text);
    put("\"");
}

template <typename Number>
void put_number(Number number)
{
    char digits[24];
    put(std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + 24, number).ptr - digits)));
}

// A field's text put together from pieces: room for two names and words.
struct field_text {
    char text[2 * LONGEST_FILE_NAME + 1024];
    std::size_t length = 0;
};

void add(field_text& field, std::string_view piece)
{
    const std::size_t room = sizeof field.text - field.length;
    const std::size_t size = piece.size() < room ? piece.size() : room;
    std::memcpy(field.text + field.length, piece.data(), size);
    field.length += size;
}

std::string_view text_of(const field_text& field)
{
    return {field.text, field.length};
}

field_text composed;

// The line macrolist writes for the file, without its line end: it names the
// file, or its listing, in double quotes.
void put_message(const char* path, check_message message)
{
    composed.length = 0;
    switch (message) {
    case check_message::none: return;
    case check_message::unable_to_open: add(composed, "Unable to open \""); add(composed, path); break;
    case check_message::invalid_macro_file: add(composed, "Invalid macro file \""); add(composed, path); break;
    case check_message::unable_to_create:
        add(composed, "Unable to create \"");
        add(composed, make_listing_name(path).text);
        break;
    }
    add(composed, "\"");
    put_field(text_of(composed));
}

// Why, and the file that names the same listing.
void put_detail(const file_check& check, const char* shared_with, std::size_t others)
{
    composed.length = 0;
    add(composed, check.detail);
    if (others > 0) {
        if (composed.length > 0)
            add(composed, "; ");
        add(composed, "\"");
        add(composed, shared_with);
        add(composed, "\"");
        if (others > 1) {
            char digits[24] = {};
            add(composed, " and ");
            add(composed, std::string_view(digits, static_cast<std::size_t>(
                                                       std::to_chars(digits, digits + 24, others - 1).ptr - digits)));
            add(composed, others > 2 ? " other files name the same listing" : " other file name the same listing");
        } else {
            add(composed, " names the same listing");
        }
    }
    put_field(text_of(composed));
}

}  // namespace

bool write_report_header()
{
    put(REPORT_HEADER);
    end_row();
    return !failed;
}

bool write_report_row(const char* path, const file_check& check, const char* shared_with, std::size_t others)
{
    put_field(path);
    put(",");
    put(result_words(check.result));
    put(",");
    put_message(path, check.message);
    put(",");
    put_detail(check, shared_with, others);
    put(",");
    if (check.listed) {
        put_field(make_listing_name(path).text);
        put(",");
        put_number(check.keys);
    } else {
        put(",");
    }
    put(",");
    if (check.read_whole) {
        put_number(check.bytes);
        put(",");
        put(check.sha256);
    } else {
        put(",");
    }
    put(",");
    if (check.listing_read) {
        char when[UTC_TIME_BYTES];
        utc_time_text(check.converted_at, when);
        put(check.listing_sha256);
        put(",");
        put(when);
    } else {
        put(",");
    }
    put(",");
    put(CHECK_TOOL);
    end_row();
    return !failed;
}

bool finish_report(int& error)
{
    write_now(held, held_length);
    held_length = row_start = 0;
    error = failure;
    return !failed;
}
