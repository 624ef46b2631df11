// What the page calls: the driver's own conversion over the in-memory file system,
// so the page writes exactly what the command-line tool writes. The page puts the
// file in the working folder under its name, calls macrolist_convert, catches the
// message line from standard output, and reads back the listing that
// macrolist_listing_name names.

#include "converter/driver.h"

extern "C" {

void macrolist_convert(const char* name)
{
    convert_file(name);
}

const char* macrolist_listing_name(const char* name)
{
    static listing_name listing;
    listing = make_listing_name(name);
    return listing.text;
}

}
