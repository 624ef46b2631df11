/*
 * Cuts a name to its stem and appends .kbl, so listing_stem alone decides which names share a
 * listing.
 */
#include "listing/listing_name.h"

#include <cstring>

std::string_view listing_stem(std::string_view name)
{
    name = name.substr(0, LONGEST_FILE_NAME);
    // In "a.b/c" the slash is found last, so nothing is cut.
    const std::size_t stop = name.find_last_of("/\\.");
    const bool has_extension = stop != std::string_view::npos && name[stop] == '.';
    return name.substr(0, has_extension ? stop : name.size());
}

listing_name make_listing_name(std::string_view name)
{
    const std::string_view stem = listing_stem(name);
    listing_name listing;
    stem.copy(listing.text, stem.size());
    std::memcpy(listing.text + stem.size(), ".kbl", sizeof ".kbl");
    return listing;
}
