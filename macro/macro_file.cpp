#include "macro/macro_file.h"

#include <bit>
#include <cstring>

#include "platform/input_file.h"

std::int16_t macro_heads[KEY_CODES];
macro_node macro_nodes[MACRO_NODES];

// Used where the host keeps numbers most significant byte first.
[[maybe_unused]] static std::int16_t int16_at(const unsigned char* bytes)
{
    return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
}

// The model's tables hold the file's numbers in the file's order, so a host that
// keeps numbers least significant byte first takes them as they are.
static_assert(sizeof macro_heads + sizeof macro_nodes == MACRO_FILE_BYTES);

bool load_macro_table(const unsigned char* image, std::size_t size, table_fault& fault)
{
    if (size < MACRO_FILE_BYTES) {
        fault = {fault_kind::too_short, static_cast<std::int64_t>(size), 0, 0};
        return false;
    }
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(macro_heads, image, sizeof macro_heads);
        std::memcpy(macro_nodes, image + sizeof macro_heads, sizeof macro_nodes);
    } else {
        for (int k = 0; k < KEY_CODES; ++k)
            macro_heads[k] = int16_at(image + 2 * k);
        const unsigned char* node = image + 2 * KEY_CODES;
        for (int i = 0; i < MACRO_NODES; ++i, node += 4)
            macro_nodes[i] = {int16_at(node), int16_at(node + 2)};
    }
    return true;
}

load_result load_macro_file(input_file& input, table_fault& fault)
{
    static unsigned char image[MACRO_FILE_BYTES];
    std::size_t size = 0;
    if (!read_input_start(input, image, sizeof image, size))
        return load_result::unreadable;
    return load_macro_table(image, size, fault) ? load_result::loaded : load_result::too_short;
}
