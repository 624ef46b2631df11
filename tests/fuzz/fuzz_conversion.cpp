// libFuzzer target: arbitrary bytes through the load, the table check and the
// listing, as the converter runs them on a file, with the listing kept in memory.

#include <cstddef>
#include <cstdint>

#include "converter/listing.h"
#include "macro/macro_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    text_open_in_memory(listing_stream);
    if (!load_macro_table(data, size) || !write_listing())
        return 0;
    // A well-formed table always fits the stream whole.
    if (listing_stream.overflowed)
        __builtin_trap();
    return 0;
}
