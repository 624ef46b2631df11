/*
 * Writes one checked file as a JSON object on a line of its own, member by member through
 * report_put. A value the check does not have becomes null, so those members are present in every
 * row. The macro record and the trailing bytes follow only when check.recorded is set. Refused
 * output is told by the result, a file that changed or could not be read again by same_file.
 */
#include <string_view>

#include "listing/listing_name.h"
#include "text/json_text.h"
#include "listing/macro_record.h"
#include "check/report.h"
#include "check/report_fields.h"
#include "check/utc_time.h"
#include "text/bounded_text.h"

namespace {

// A member's name, and the comma before it but for the first.
void put_name(std::string_view name_and_colon, bool first = false)
{
    if (!first)
        report_put(",");
    report_put(name_and_colon);
}

// A string member, or null where the CSV leaves the field empty.
void put_text(std::string_view name, std::string_view text)
{
    put_name(name);
    if (text.empty())
        report_put("null");
    else
        put_json_string(report_put, text);
}

void put_number(std::string_view name, bool given, std::int64_t number)
{
    put_name(name);
    char digits[NUMBER_TEXT_BYTES];
    report_put(given ? number_text(number, digits) : "null");
}

// Base64 turns three bytes into four characters, and a piece may end inside such a group. The
// state carries the remainder from one piece to the next; it lives here because the callback has
// no parameter for it.
base64_state trailing_base64;

void put_trailing_piece(const unsigned char* bytes, std::size_t size)
{
    put_base64(report_put, trailing_base64, bytes, size);
}

}  // namespace

bool write_json_row(const char* path, const file_check& check, const char* shared_with, std::size_t others,
                    bool& same_file, int& reread_error)
{
    same_file = true;
    report_put("{");
    put_name("\"path\":", true);
    put_json_string(report_put, path);
    put_text("\"result\":", result_words(check.result));
    put_text("\"message\":", report_message(path, check.message));
    put_text("\"detail\":", report_detail(check, shared_with, others));
    put_text("\"listing\":", check.listed ? make_listing_name(path).text : "");
    put_number("\"keys\":", check.listed, check.keys);
    put_number("\"bytes\":", check.read_whole, check.bytes);
    put_text("\"sha256\":", check.read_whole ? check.sha256 : "");
    // Stays empty when no listing was read, which put_text turns into null.
    char when[UTC_TIME_BYTES] = "";
    if (check.listing_read)
        utc_time_text(check.converted_at, when);
    put_text("\"listing_sha256\":", check.listing_read ? check.listing_sha256 : "");
    put_text("\"converted_at\":", when);
    put_text("\"tool\":", CHECK_TOOL);
    put_number("\"remnant_nodes\":", check.recorded, check.remnant_nodes);
    if (check.recorded) {
        report_put(",");
        write_macro_record(report_put);
        // The name carries the value's opening quote, since the value comes in pieces. The state
        // is reset before the first piece and finished before the closing quote, and the object is
        // closed even when same_file is false.
        put_name("\"trailing\":\"");
        trailing_base64 = {};
        same_file = put_trailing(path, check, put_trailing_piece, reread_error);
        finish_base64(report_put, trailing_base64);
        report_put("\"");
    }
    report_put("}");
    report_end_row("\n");
    return !report_refused();
}
