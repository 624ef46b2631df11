/*
 * Builds key macro tables in memory and turns them into the bytes of a macro file. Items from
 * text, keystroke and raw_value are joined with + and handed to define_macro, which chains them
 * through the nodes counted by used_nodes, so a table has to start from empty_table. file_image
 * lays heads and nodes out as bytes, and write_table_file puts them on disk.
 */
#include "support/fixture_table.h"

#include <cstdio>
#include <stdexcept>

macro_items text(std::string_view characters)
{
    macro_items items;
    // Through unsigned char, a byte such as 0xE9 becomes 233 even where char is signed.
    for (const char c : characters)
        items.push_back(static_cast<unsigned char>(c));
    return items;
}

macro_items keystroke(int key_code)
{
    return {static_cast<std::int16_t>(FIRST_KEYSTROKE + key_code)};
}

macro_items raw_value(int value)
{
    return {static_cast<std::int16_t>(value)};
}

macro_items operator+(macro_items first, const macro_items& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

fixture_table empty_table()
{
    fixture_table table{};
    table.heads.fill(NO_MACRO);
    return table;
}

int define_macro(fixture_table& table, int k, const macro_items& items)
{
    // Room is checked before anything changes, so a throw leaves the table as it was.
    const int first = table.used_nodes;
    if (first + static_cast<int>(items.size()) > MACRO_NODES)
        throw std::length_error("fixture table has no room for the macro");
    // In an empty table, the four items of "dir" enter fill nodes 0 to 3, with next 1, 2, 3 and
    // END_OF_LIST, and the head becomes 0.
    for (std::size_t n = 0; n < items.size(); ++n) {
        const bool last = n + 1 == items.size();
        table.nodes[first + n] = {items[n], static_cast<std::int16_t>(last ? END_OF_LIST : first + n + 1)};
    }
    table.used_nodes += static_cast<int>(items.size());
    table.heads[k] = items.empty() ? END_OF_LIST : static_cast<std::int16_t>(first);
    return first;
}

fixture_table every_key_on_one_chain(const macro_items& items)
{
    fixture_table table = empty_table();
    table.heads.fill(static_cast<std::int16_t>(define_macro(table, 0, items)));
    return table;
}

macro_items chain_items(const fixture_table& table, int k)
{
    macro_items items;
    for (int i = table.heads[k]; i != END_OF_LIST; i = table.nodes[i].next)
        items.push_back(table.nodes[i].value);
    return items;
}

static void put_int16(std::vector<unsigned char>& image, std::int16_t number)
{
    // As unsigned bits, -2 is 0xFFFE and goes out as FE FF.
    const auto bits = static_cast<std::uint16_t>(number);
    image.push_back(static_cast<unsigned char>(bits & 0xFF));
    image.push_back(static_cast<unsigned char>(bits >> 8));
}

std::vector<unsigned char> file_image(const fixture_table& table)
{
    std::vector<unsigned char> image;
    image.reserve(MACRO_FILE_BYTES);
    for (const std::int16_t head : table.heads)
        put_int16(image, head);
    for (const macro_node& node : table.nodes) {
        put_int16(image, node.value);
        put_int16(image, node.next);
    }
    return image;
}

bool write_table_file(const std::string& path, const fixture_table& table)
{
    const std::vector<unsigned char> image = file_image(table);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes, so
    // its failure counts too.
    return std::fclose(file) == 0 && written;
}
