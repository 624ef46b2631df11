// What the page calls: the driver's own conversion over the in-memory file system,
// so the page writes exactly what the command-line tool writes. The page puts the
// file in the working folder under its name, calls macrolist_convert, catches the
// message line from standard output, and reads the listing's bytes from the
// module's memory, where macrolist_listing_bytes points, with the lines of that
// listing, and the key code each is for, where macrolist_line_ends and
// macrolist_line_keys point, and the names of the key codes, the converter's own
// table, it takes from macrolist_key_name. When a file is refused as an invalid
// macro file, macrolist_refusal tells the page why: too short, or its table.

#include <cstdint>

#include "converter/driver.h"
#include "converter/key_names.h"
#include "converter/listing.h"
#include "macro/macro_file.h"
#include "platform/input_file.h"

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

// The listing the last conversion wrote, as the stream gathered it before it
// went to the file in one write: its bytes, and how many.
const unsigned char* macrolist_listing_bytes()
{
    return listing_stream.bytes;
}

int macrolist_listing_length()
{
    return static_cast<int>(listing_stream.length);
}

// The lines of the listing the last conversion wrote.
int macrolist_line_count()
{
    return listing_lines;
}

// Where each of those lines ends, before its line end, as an offset into the
// listing: macrolist_line_count numbers in the module's memory.
const std::uint32_t* macrolist_line_ends()
{
    return listing_line_ends;
}

// The key code each of those lines is for, in ascending order: the codes that
// have a macro, one byte each in the module's memory.
const unsigned char* macrolist_line_keys()
{
    static unsigned char keys[KEY_CODES];
    int lines = 0;
    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] != NO_MACRO)
            keys[lines++] = static_cast<unsigned char>(k);
    }
    return keys;
}

// Why the file of that name, which the conversion refused as an invalid macro
// file, was refused, as the loader decides it again from the same file: 1 when
// it is shorter than a table, 2 when it holds a whole table that the listing
// writer refused; 0 when it cannot be read at all.
int macrolist_refusal(const char* name)
{
    input_file input;
    if (!open_input_file(input, name))
        return 0;
    const load_result loaded = load_macro_file(input);
    close_input_file(input);
    return loaded == load_result::too_short ? 1 : loaded == load_result::loaded ? 2 : 0;
}

// The name of key code k as the table holds it: null for a slot with no entry.
const char* macrolist_key_name(int k)
{
    return k >= 0 && k < KEY_CODES ? key_names[k] : nullptr;
}
}
