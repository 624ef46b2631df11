// libFuzzer target: arbitrary bytes through the load, the table check and the
// listing, as the converter runs them on a file, with the listing kept in memory,
// held against the plain walk of every chain: the same decision to take or refuse
// the file, and when taken, the same bytes; when refused, the same fault. The JSON
// record of a table, taken or damaged, read back, must rebuild the file byte for
// byte.

#include <algorithm>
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

// The items of the loaded table's record: each key's chain as far as it is
// sound, walked plainly.
std::size_t record_items()
{
    static int walked_by[MACRO_NODES];
    std::fill_n(walked_by, MACRO_NODES, -1);
    std::size_t items = 0;
    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] == NO_MACRO)
            continue;
        for (int i = macro_heads[k]; i >= 0 && i < MACRO_NODES && walked_by[i] != k; i = macro_nodes[i].next) {
            walked_by[i] = k;
            ++items;
            if (macro_nodes[i].value > LAST_KEYSTROKE)
                break;
        }
    }
    return items;
}

// The file's record as the check writes it, read back and rebuilt. A damaged
// table whose broken chains run through most of the nodes, as mutations of the
// seeds make them by the thousand, has a record of megabytes, which would take
// the run's time from the other inputs: one of more than 2,000 items is not
// made.
bool rebuilds(const std::uint8_t* data, std::size_t size, bool taken)
{
    if (!taken && record_items() > 2000)
        return true;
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
    // A table that converts has its record, and so has a damaged one, of exactly
    // a table's size.
    if ((taken || size == MACRO_FILE_BYTES) && !rebuilds(data, size, taken))
        __builtin_trap();
    return 0;
}
