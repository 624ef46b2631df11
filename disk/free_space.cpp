// The search of free clusters for key macro tables that no entry names.

#include "disk/reader_steps.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "macro/macro_file.h"

// Whether the bytes hold a table's heads, each NO_MACRO, END_OF_LIST or a node,
// with a macro defined and not all empty, not every key's at one node, and
// every chain from a head reaching its end through nodes of known values.
static bool looks_like_table(const unsigned char* bytes)
{
    bool defined = false;
    bool not_all_empty = false;
    for (int key = 0; key < KEY_CODES; ++key) {
        const auto head = static_cast<std::int16_t>(u16_at(bytes + 2 * key));
        if (head != NO_MACRO && head != END_OF_LIST && (head < 0 || head >= MACRO_NODES))
            return false;
        defined = defined || head != NO_MACRO;
        not_all_empty = not_all_empty || head != END_OF_LIST;
    }
    if (!defined || !not_all_empty)
        return false;
    // A node may head several keys, as the converter takes it, but not every
    // key: that is what a run of one byte value looks like (a cluster of zeros,
    // its heads all node 0, before one of 0xFF, whose nodes end at once).
    bool one_head = true;
    for (int key = 1; key < KEY_CODES; ++key)
        one_head = one_head && u16_at(bytes + 2 * key) == u16_at(bytes);
    if (one_head)
        return false;
    // Nodes known to lead to an end, so that every chain is walked once.
    bool leads_to_end[MACRO_NODES] = {};
    for (int key = 0; key < KEY_CODES; ++key) {
        std::int16_t node = static_cast<std::int16_t>(u16_at(bytes + 2 * key));
        if (node == NO_MACRO)
            continue;
        int steps = 0;
        const std::int16_t head = node;
        while (node != END_OF_LIST && !leads_to_end[node]) {
            const unsigned char* at = bytes + 2 * KEY_CODES + 4 * node;
            const auto value = static_cast<std::int16_t>(u16_at(at));
            const auto next = static_cast<std::int16_t>(u16_at(at + 2));
            if (value > LAST_KEYSTROKE || (next != END_OF_LIST && (next < 0 || next >= MACRO_NODES)) ||
                ++steps > MACRO_NODES)
                return false;
            node = next;
        }
        for (node = head; node != END_OF_LIST && !leads_to_end[node];) {
            leads_to_end[node] = true;
            node = static_cast<std::int16_t>(u16_at(bytes + 2 * KEY_CODES + 4 * node + 2));
        }
    }
    return true;
}

static bool comes_before(const disk_deleted_start& a, const disk_deleted_start& b)
{
    return a.volume != b.volume ? a.volume < b.volume : a.cluster < b.cluster;
}

void sort_deleted_starts(disk_reader& r)
{
    std::sort(r.deleted_starts, r.deleted_starts + r.deleted_start_count, comes_before);
}

static bool is_deleted_start(const disk_reader& r, std::uint32_t cluster)
{
    const disk_deleted_start key{static_cast<std::uint16_t>(r.volume_at), cluster};
    return std::binary_search(r.deleted_starts, r.deleted_starts + r.deleted_start_count, key, comes_before);
}

static void give_free_space_table(disk_reader& r, const disk_volume& v, std::uint32_t cluster)
{
    bounded_text path = begin_file(r, disk_found::free_space);
    put_volume_path(path, v);
    if (v.partition != 0)
        put(path, "/");
    put(path, "<free space>/cluster ");
    put_number(path, cluster);
    r.file.size = MACRO_FILE_BYTES;
    r.file.extents[0] = {cluster_offset(v, cluster), static_cast<std::uint32_t>(MACRO_FILE_BYTES)};
    r.file.extent_count = 1;
    bounded_text detail = text_in(r.file.detail);
    put(detail, "a cluster the FAT marks free, whose first bytes hold a table's heads");
    hand_over(r);
}

// Goes on to the next volume, whose FAT is read from its start: the buffer holds
// one volume's FAT at a time, the last one the listing read.
static void next_free_volume(disk_reader& r)
{
    ++r.volume_at;
    r.fat_read = 0;
    r.fat_short = false;
    r.phase = disk_phase::free_fat;
}

void read_free_fat(disk_reader& r)
{
    if (r.volume_at == r.volume_count) {
        r.phase = disk_phase::done;
        return;
    }
    disk_volume& v = r.volumes[r.volume_at];
    if (v.fat_bits == 0)
        return next_free_volume(r);
    if (r.fat_volume != r.volume_at) {
        // The buffer is being overwritten: it holds no volume's FAT whole until
        // this one's is read.
        r.fat_volume = -1;
        if (!read_first_fat(r, v))
            return;
        r.fat_volume = r.volume_at;
    }
    r.free_cluster_at = 2;
    r.phase = disk_phase::free_clusters;
}

// Reads the next run of free clusters, at most a request's bytes of it, and
// gives the cluster starts whose bytes hold a table's heads. A table may reach
// into the clusters after its first, so a run read in parts is read again from
// the first start not yet looked at.
void search_free_clusters(disk_reader& r)
{
    const disk_volume& v = r.volumes[r.volume_at];
    const std::uint32_t last = v.clusters + 1;
    std::uint32_t first = r.free_cluster_at;
    while (first <= last && fat_entry(r, v, first) != 0)
        ++first;
    if (first > last)
        return next_free_volume(r);
    const std::uint32_t most = DISK_REQUEST_MOST_BYTES / v.cluster_bytes;
    std::uint32_t run_end = first;  // after the run's last cluster
    while (run_end <= last && run_end - first < most && fat_entry(r, v, run_end) == 0)
        ++run_end;
    const bool whole_run = run_end > last || fat_entry(r, v, run_end) != 0;
    const std::uint64_t offset = cluster_offset(v, first);
    const auto length = static_cast<std::uint32_t>(std::uint64_t{run_end - first} * v.cluster_bytes);
    if (length < MACRO_FILE_BYTES && whole_run) {
        r.free_searched += run_end - first;
        r.free_cluster_at = run_end;
        return;
    }
    std::uint32_t got = 0;
    if (!read_range(r, offset, length, r.work, got))
        return;
    std::uint32_t cluster = first;
    for (; cluster < run_end; ++cluster) {
        const std::uint64_t at = std::uint64_t{cluster - first} * v.cluster_bytes;
        if (at + MACRO_FILE_BYTES > got)
            break;
        ++r.free_searched;
        if (!is_deleted_start(r, cluster) && looks_like_table(r.work + at))
            give_free_space_table(r, v, cluster);
    }
    if (got < length) {
        // The image ends here: nothing after it is read.
        r.free_searched += run_end - cluster;
        r.free_cluster_at = last + 1;
    } else if (whole_run) {
        r.free_searched += run_end - cluster;
        r.free_cluster_at = run_end;
    } else {
        r.free_cluster_at = cluster;
    }
}
