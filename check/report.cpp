/*
 * Writes one CSV row of twelve fields for a checked file, or the header that names them. The
 * pieces go to report_put in column order, and report_end_row closes the row. Paths and composed
 * texts pass through put_field, while numbers, hashes and the tool go in as they are. The result
 * tells whether any write has failed so far, which may concern an earlier row, since rows are held
 * before they are written.
 */
#include "check/report.h"

#include <string_view>

#include "listing/listing_name.h"
#include "check/report_fields.h"
#include "check/utc_time.h"
#include "text/bounded_text.h"

namespace {

// A field as RFC 4180 writes it: in double quotes, each one doubled, when it
// holds a comma, a double quote, a carriage return or a line feed; else as it is.
void put_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        report_put(text);
        return;
    }
    report_put("\"");
    // Each pass puts the text up to and including a quote, then a second quote, so a"b goes out as
    // "a""b".
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos; text.remove_prefix(quote + 1)) {
        report_put(std::string_view(text.data(), quote + 1));
        report_put("\"");
    }
    report_put(text);
    report_put("\"");
}

void put_number(std::int64_t number)
{
    char digits[NUMBER_TEXT_BYTES];
    report_put(number_text(number, digits));
}

}  // namespace

bool write_report_header()
{
    report_put(REPORT_HEADER);
    report_end_row("\r\n");
    return !report_refused();
}

bool write_report_row(const char* path, const file_check& check, const char* shared_with, std::size_t others)
{
    put_field(path);
    report_put(",");
    report_put(result_words(check.result));
    report_put(",");
    put_field(report_message(path, check.message));
    report_put(",");
    put_field(report_detail(check, shared_with, others));
    report_put(",");
    // Fields with nothing to give keep their commas: the one in the else branch parts an empty
    // listing from an empty keys, so each row has eleven.
    if (check.listed) {
        put_field(make_listing_name(path).text);
        report_put(",");
        put_number(check.keys);
    } else {
        report_put(",");
    }
    report_put(",");
    if (check.read_whole) {
        put_number(check.bytes);
        report_put(",");
        report_put(check.sha256);
    } else {
        report_put(",");
    }
    report_put(",");
    if (check.listing_read) {
        char when[UTC_TIME_BYTES];
        utc_time_text(check.converted_at, when);
        report_put(check.listing_sha256);
        report_put(",");
        report_put(when);
    } else {
        report_put(",");
    }
    report_put(",");
    report_put(CHECK_TOOL);
    report_put(",");
    if (check.recorded)
        put_number(check.remnant_nodes);
    report_end_row("\r\n");
    return !report_refused();
}
