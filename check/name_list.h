// A list of file names of any number, as a check gathers them from its
// arguments, the folders below them and a stream of names: each name kept once,
// ended by a zero, in one block that grows as it must.
#pragma once

#include <cstddef>
#include <string_view>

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
