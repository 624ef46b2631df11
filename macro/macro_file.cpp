#include "macro/macro_file.h"

#include "platform/input_file.h"

std::int16_t macro_heads[KEY_CODES];
macro_node macro_nodes[MACRO_NODES];

static std::int16_t int16_at(const unsigned char* bytes)
{
    return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
}

bool load_macro_table(const unsigned char* image, std::size_t size)
{
    if (size < MACRO_FILE_BYTES)
        return false;
    for (int k = 0; k < KEY_CODES; ++k)
        macro_heads[k] = int16_at(image + 2 * k);
    const unsigned char* node = image + 2 * KEY_CODES;
    for (int i = 0; i < MACRO_NODES; ++i, node += 4)
        macro_nodes[i] = {int16_at(node), int16_at(node + 2)};
    return true;
}

load_result load_macro_file(const char* name, file_identity& identity)
{
    static unsigned char image[MACRO_FILE_BYTES];
    std::size_t size = 0;
    if (!read_input_file(name, image, sizeof image, size, identity))
        return load_result::unopenable;
    return load_macro_table(image, size) ? load_result::loaded : load_result::too_short;
}
