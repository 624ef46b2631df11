/*
 * Composes the message and detail texts from fixed words and file names; quoting them for CSV or
 * JSON is left to the callers. Each function builds in a static room of its own, so a message and
 * a detail can be held at once, but calling the same function again overwrites its earlier text.
 */
#include "check/report_fields.h"

#include "listing/listing_name.h"
#include "text/bounded_text.h"

namespace {

// Room for two names and words.
char message_room[2 * LONGEST_FILE_NAME + 1024], detail_room[2 * LONGEST_FILE_NAME + 1024];

}  // namespace

std::string_view report_message(const char* path, check_message message)
{
    bounded_text composed = text_in(message_room);
    switch (message) {
    case check_message::none: return {};
    case check_message::unable_to_open: put(composed, "Unable to open \""); put(composed, path); break;
    case check_message::invalid_macro_file: put(composed, "Invalid macro file \""); put(composed, path); break;
    case check_message::unable_to_create:
        put(composed, "Unable to create \"");
        put(composed, make_listing_name(path).text);
        break;
    }
    // Closes the quote that the cases above opened; none has returned already.
    put(composed, "\"");
    return text_of(composed);
}

std::string_view report_detail(const file_check& check, const char* shared_with, std::size_t others)
{
    bounded_text composed = text_in(detail_room);
    put(composed, check.detail);
    if (others > 0) {
        if (composed.at > composed.start)
            put(composed, "; ");
        put(composed, "\"");
        put(composed, shared_with);
        put(composed, "\"");
        // shared_with is one of the others, so with others at 3 the text reads "X" and 2 other
        // files name the same listing.
        if (others > 1) {
            put(composed, " and ");
            put_number(composed, static_cast<std::int64_t>(others - 1));
            put(composed, others > 2 ? " other files name the same listing" : " other file name the same listing");
        } else {
            put(composed, " names the same listing");
        }
    }
    return text_of(composed);
}
