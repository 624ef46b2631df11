/*
 * Composes the message and the detail of a report row in two fixed buffers, so that no memory is
 * allocated. Each function empties its own buffer, adds pieces to it and returns a view into it,
 * which its next call overwrites.
 */
#include "converter/report_fields.h"

#include <charconv>
#include <cstring>

#include "converter/driver.h"

namespace {

// A field's text put together from pieces: room for two names and words.
struct field_text {
    char text[2 * LONGEST_FILE_NAME + 1024];
    std::size_t length = 0;
};

void add(field_text& field, std::string_view piece)
{
    // A piece that does not fit is cut at the end of the room, so a very long path shortens the
    // text and never runs past the buffer.
    const std::size_t room = sizeof field.text - field.length;
    const std::size_t size = piece.size() < room ? piece.size() : room;
    std::memcpy(field.text + field.length, piece.data(), size);
    field.length += size;
}

std::string_view text_of(const field_text& field)
{
    return {field.text, field.length};
}

// Two buffers, so that a message and a detail can be held at the same time.
field_text message_text, detail_text;

}  // namespace

std::string_view report_message(const char* path, check_message message)
{
    field_text& composed = message_text;
    composed.length = 0;
    switch (message) {
    // Returns at once, since the closing quote below is only for the messages that opened one.
    case check_message::none: return {};
    case check_message::unable_to_open: add(composed, "Unable to open \""); add(composed, path); break;
    case check_message::invalid_macro_file: add(composed, "Invalid macro file \""); add(composed, path); break;
    case check_message::unable_to_create:
        add(composed, "Unable to create \"");
        add(composed, make_listing_name(path).text);
        break;
    }
    add(composed, "\"");
    return text_of(composed);
}

std::string_view report_detail(const file_check& check, const char* shared_with, std::size_t others)
{
    field_text& composed = detail_text;
    composed.length = 0;
    add(composed, check.detail);
    if (others > 0) {
        if (composed.length > 0)
            add(composed, "; ");
        add(composed, "\"");
        add(composed, shared_with);
        add(composed, "\"");
        if (others > 1) {
            // The file already named is left out of the number: with others at 3 the text ends in
            // "and 2 other files", with 2 in "and 1 other file".
            char digits[24] = {};
            add(composed, " and ");
            add(composed, std::string_view(digits, static_cast<std::size_t>(
                                                       std::to_chars(digits, digits + 24, others - 1).ptr - digits)));
            add(composed, others > 2 ? " other files name the same listing" : " other file name the same listing");
        } else {
            add(composed, " names the same listing");
        }
    }
    return text_of(composed);
}
