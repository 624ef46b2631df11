// What the page calls: the driver's own conversion over the in-memory file system,
// so the page writes exactly what the command-line tool writes. The page puts the
// file in the working folder under its name, calls macrolist_convert, catches the
// message line from standard output, and reads back the listing that
// macrolist_listing_name names; the lines of that listing, and the key code each
// is for, it learns from macrolist_line_end and macrolist_line_key, and the names
// of the key codes, the converter's own table, from macrolist_key_name.

#include "converter/driver.h"
#include "converter/key_names.h"
#include "converter/listing.h"
#include "macro/macro_file.h"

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

// The lines of the listing the last conversion wrote.
int macrolist_line_count()
{
    return listing_lines;
}

// Where line n ends, before its line end, as an offset into the listing.
unsigned macrolist_line_end(int n)
{
    return n >= 0 && n < listing_lines ? listing_line_ends[n] : 0;
}

// The key code line n is for: the n-th, in ascending order, that has a macro.
int macrolist_line_key(int n)
{
    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] != NO_MACRO && n-- == 0)
            return k;
    }
    return -1;
}

// The name of key code k as the table holds it: null for a slot with no entry.
const char* macrolist_key_name(int k)
{
    return k >= 0 && k < KEY_CODES ? key_names[k] : nullptr;
}
}
