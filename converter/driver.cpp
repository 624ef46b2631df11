/*
 * Derives a listing's name from its input's, and converts a file by loading, checking, creating,
 * writing and closing in turn, with one message at the first step that fails. The loaded table is
 * shared state, which write_listing reads without being handed it.
 */
#include "converter/driver.h"

#include <cstring>

#include "converter/listing.h"
#include "macro/macro_file.h"
#include "macro/table_check.h"
#include "platform/message.h"

listing_name make_listing_name(std::string_view name)
{
    name = name.substr(0, LONGEST_FILE_NAME);
    // In "a.b/KEYS" the last match is the slash, so the listing is "a.b/KEYS.kbl"; "KEYS.BIN"
    // gives "KEYS.kbl".
    const std::size_t stop = name.find_last_of("/\\.");
    const bool has_extension = stop != std::string_view::npos && name[stop] == '.';
    const std::string_view stem = name.substr(0, has_extension ? stop : name.size());

    listing_name listing;
    stem.copy(listing.text, stem.size());
    std::memcpy(listing.text + stem.size(), ".kbl", sizeof ".kbl");
    return listing;
}

void convert_file(const char* name)
{
    file_identity input;
    const load_result loaded = load_macro_file(name, input);
    if (loaded == load_result::unopenable) {
        write_message("Unable to open", name);
        return;
    }
    // The check comes before the listing is created, so an invalid input leaves an earlier listing
    // untouched.
    if (loaded == load_result::too_short || !macro_table_is_well_formed()) {
        write_message("Invalid macro file", name);
        return;
    }

    // Creating the listing refuses the input itself, under whatever name or link the
    // listing's name reaches it (an input named KEYS.kbl): the input is kept.
    const listing_name listing = make_listing_name(name);
    if (!text_create(listing_stream, listing.text, input)) {
        write_message("Unable to create", listing.text);
        return;
    }
    write_listing();
    if (!text_close(listing_stream))
        write_message("Unable to write", listing.text);
}
