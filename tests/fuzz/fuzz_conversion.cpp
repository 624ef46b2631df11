// libFuzzer target: arbitrary bytes through the load, the table check and the
// listing, as the converter runs them on a file, with the listing kept in memory,
// held against the plain walk of every chain: the same decision to take or refuse
// the file, and when taken, the same bytes; when refused, the same fault.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "converter/listing.h"
#include "macro/macro_file.h"
#include "support/plain_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string expected;
    table_fault plain_fault, fault;
    const bool taken = plain_listing(data, size, expected, plain_fault);
    if ((load_macro_table(data, size, fault) && write_listing(fault)) != taken)
        __builtin_trap();
    if (!taken && (fault.kind != plain_fault.kind || fault.number != plain_fault.number ||
                   fault.key != plain_fault.key || fault.node != plain_fault.node))
        __builtin_trap();
    if (taken && (listing_stream.length != expected.size() ||
                  std::memcmp(listing_stream.bytes, expected.data(), expected.size()) != 0))
        __builtin_trap();
    return 0;
}
