// A list of file names of any number, as a check gathers them from its
// arguments, the folders below them and a stream of names: each name kept once,
// ended by a zero, in one block that grows as it must.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string_view>

// Makes room for more items in a block that doubles as it grows, items and room
// its place and size: false when memory runs out, the block as it was.
template <typename Item>
bool make_room(Item*& items, std::size_t& room, std::size_t used, std::size_t more)
{
    if (room - used >= more)
        return true;
    const std::size_t grown = 2 * room > used + more + 4096 / sizeof(Item) ? 2 * room : used + more + 4096 / sizeof(Item);
    void* const moved = std::realloc(items, grown * sizeof(Item));
    if (moved == nullptr)
        return false;
    items = static_cast<Item*>(moved);
    room = grown;
    return true;
}

struct name_list {
    char* bytes = nullptr;         // the names, one after another, each ended by a zero
    std::size_t length = 0, room = 0;
    std::size_t* starts = nullptr;  // where each name starts in bytes, in the list's order
    std::size_t count = 0, starts_room = 0;
};

// Adds the name, joined to folder by a slash when folder is not empty (and does
// not end in one already). False when memory runs out; the list is as it was.
bool add_name(name_list& list, std::string_view folder, std::string_view name);

inline const char* name_at(const name_list& list, std::size_t n)
{
    return list.bytes + list.starts[n];
}

// Takes the last name off the list.
void drop_last_name(name_list& list);

// Sorts the names from first on, before end, in the natural order of paths.
void sort_names(name_list& list, std::size_t first, std::size_t end);

void free_names(name_list& list);
