// libFuzzer target: arbitrary bytes through the load, the table check and the
// listing, as the converter runs them on a file, with the listing kept in memory,
// held against the plain walk of every chain: the same decision to take or refuse
// the file, and when taken, the same bytes; when refused, the same fault. The JSON
// record of a whole table, taken or damaged, read back, must rebuild the file
// byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/json_text.h"
#include "listing/listing.h"
#include "listing/macro_record.h"
#include "macro/macro_file.h"
#include "macro/remnants.h"
#include "support/json_reader.h"
#include "support/plain_listing.h"
#include "support/record_rebuild.h"

namespace {

std::string record;

void gather(std::string_view piece)
{
    record.append(piece);
}

// The file's record as the check writes it, read back and rebuilt.
bool rebuilds(const std::uint8_t* data, std::size_t size)
{
    find_remnants();
    record.clear();
    gather("{");
    write_macro_record(gather);
    gather(",\"trailing\":\"");
    base64_state state;
    put_base64(gather, state, data + MACRO_FILE_BYTES, size - MACRO_FILE_BYTES);
    finish_base64(gather, state);
    gather("\"}");
    json_value object;
    std::vector<unsigned char> rebuilt;
    std::string why;
    return read_json(record, object, why) && rebuild_from_record(object, rebuilt, why) &&
           rebuilt.size() == size && std::memcmp(rebuilt.data(), data, size) == 0;
}

}  // namespace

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
    // Every whole table has its record, a damaged one too.
    if (size >= MACRO_FILE_BYTES && !rebuilds(data, size))
        __builtin_trap();
    return 0;
}
