#include "converter/driver.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "converter/listing.h"
#include "macro/macro_file.h"
#include "macro/table_check.h"

static void report(const char* what, const char* name)
{
    std::printf("%s \"%s\"\n", what, name);
}

// True when the two names reach the same file, by any path or link; false when
// either does not exist.
static bool names_same_file(const char* name, const std::string& other)
{
    std::error_code error;
    return std::filesystem::equivalent(name, other, error);
}

std::string make_listing_name(std::string_view name)
{
    const std::size_t stop = name.find_last_of("/\\.");
    const bool has_extension = stop != std::string_view::npos && name[stop] == '.';
    std::string listing(name.substr(0, has_extension ? stop : name.size()));
    listing += ".kbl";
    return listing;
}

void convert_file(const char* name)
{
    const load_result loaded = load_macro_file(name);
    if (loaded == load_result::unopenable) {
        report("Unable to open", name);
        return;
    }
    if (loaded == load_result::too_short || !macro_table_is_well_formed()) {
        report("Invalid macro file", name);
        return;
    }

    // An input already named like its listing (KEYS.kbl, or a link of that name) would
    // be truncated by its own listing: it is kept, and the listing is not created.
    const std::string listing_name = make_listing_name(name);
    if (names_same_file(name, listing_name) || !text_create(listing_stream, listing_name.c_str())) {
        report("Unable to create", listing_name.c_str());
        return;
    }
    write_listing();
    if (!text_close(listing_stream))
        report("Unable to write", listing_name.c_str());
}
