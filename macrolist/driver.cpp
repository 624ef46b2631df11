#include "macrolist/driver.h"

#include "listing/listing.h"
#include "listing/listing_name.h"
#include "macro/macro_file.h"
#include "platform/listing_file.h"
#include "platform/message.h"
#include "platform/stop_requests.h"

// Converts the open input: everything after the open, which the input outlives,
// so the listing can be compared with the very file that was read.
static void convert_open_file(const char* name, input_file& input)
{
    table_fault fault;
    const load_result loaded = load_macro_file(input, fault);
    if (loaded == load_result::unreadable) {
        write_message("Unable to open", name);
        return;
    }
    // The listing is made in memory first, so a damaged table leaves no file behind.
    if (loaded == load_result::too_short || !write_listing(fault)) {
        write_message("Invalid macro file", name);
        return;
    }

    // Creating the listing refuses the input itself, under whatever name or link the
    // listing's name reaches it (an input named KEYS.kbl): the input is kept.
    const listing_name listing = make_listing_name(name);
    listing_file file;
    if (!create_listing_file(file, listing.text, input, listing_stream.length)) {
        write_message("Unable to create", listing.text);
        return;
    }
    // A close can report what the write could not: both must succeed.
    const bool written = write_listing_file(file, listing_stream.bytes, listing_stream.length);
    if (!close_listing_file(file) || !written)
        write_message("Unable to write", listing.text);
}

void convert_file(const char* name)
{
    input_file input;
    if (!open_input_file(input, name)) {
        write_message("Unable to open", name);
        return;
    }
    convert_open_file(name, input);
    close_input_file(input);
}

void take_argument(const char* name, argument_kind kind)
{
    if (kind == argument_kind::unlisted_pattern)
        write_message("Unable to open", name);
    else
        convert_file(name);
    // A stop asked for while the listing was written ends the run here, between
    // files, once the listing is whole and closed and its line, if any, written.
    end_run_if_stop_requested();
}
