/*
 * Keeps names end to end in one growing block and their starts as offsets in another, so that
 * names stay reachable when the bytes move and a sort reorders only the offsets.
 */
#include "check/name_list.h"

#include <algorithm>
#include <cstring>

#include "check/path_order.h"

bool add_name(name_list& list, std::string_view folder, std::string_view name)
{
    const bool joined = !folder.empty() && folder.back() != '/';
    const std::size_t size = folder.size() + (joined ? 1 : 0) + name.size() + 1;
    // Neither view may point into list.bytes, since growing may move that block.
    if (!make_room(list.bytes, list.room, list.length, size) ||
        !make_room(list.starts, list.starts_room, list.count, 1))
        return false;
    // An empty view may point nowhere, which memcpy may not be given.
    char* at = list.bytes + list.length;
    if (!folder.empty())
        std::memcpy(at, folder.data(), folder.size());
    at += folder.size();
    if (joined)
        *at++ = '/';
    if (!name.empty())
        std::memcpy(at, name.data(), name.size());
    at[name.size()] = '\0';
    list.starts[list.count++] = list.length;
    list.length += size;
    return true;
}

void drop_last_name(name_list& list)
{
    // The bytes are cut at the dropped name's start, so it must also be the last in bytes, which a
    // sort can change; count must not be 0.
    list.length = list.starts[--list.count];
}

void sort_names(name_list& list, std::size_t first, std::size_t end)
{
    const char* const bytes = list.bytes;
    std::sort(list.starts + first, list.starts + end,
              [bytes](std::size_t a, std::size_t b) { return compare_paths(bytes + a, bytes + b) < 0; });
}

void free_names(name_list& list)
{
    std::free(list.bytes);
    std::free(list.starts);
    list = {};
}
