// The FAT of a volume and the chains of clusters it gives a file or a folder.

#include "disk/reader_steps.h"

#include <algorithm>
#include <cstring>
#include <string_view>

// ---- The FAT ---------------------------------------------------------------------

std::uint32_t fat_entry(const disk_reader& r, const disk_volume& v, std::uint32_t cluster)
{
    switch (v.fat_bits) {
    case 12: {
        const std::uint32_t at = cluster + cluster / 2;
        if (at + 1 >= v.fat_bytes)
            return 0xFF7;
        const std::uint32_t pair = u16_at(r.fat + at);
        return cluster % 2 == 1 ? pair >> 4 : pair & 0xFFF;
    }
    case 16: return 2 * std::uint64_t{cluster} + 1 < v.fat_bytes ? u16_at(r.fat + 2 * cluster) : 0xFFF7;
    default:
        return 4 * std::uint64_t{cluster} + 3 < v.fat_bytes ? u32_at(r.fat + 4 * std::uint64_t{cluster}) & 0x0FFFFFFF
                                                            : 0x0FFFFFF7;
    }
}

std::uint32_t bad_cluster_mark(const disk_volume& v)
{
    return v.fat_bits == 12 ? 0xFF7 : v.fat_bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
}

bool is_cluster(const disk_volume& v, std::uint32_t cluster)
{
    return cluster >= 2 && cluster - 2 < v.clusters;
}

bool bit_of(const unsigned char* bits, std::uint32_t index)
{
    return (bits[index / 8] >> (index % 8) & 1) != 0;
}

void set_bit(unsigned char* bits, std::uint32_t index)
{
    bits[index / 8] = static_cast<unsigned char>(bits[index / 8] | 1 << (index % 8));
}

// Reads the first copy of the volume's FAT; true when it is read.
bool read_first_fat(disk_reader& r, disk_volume& v)
{
    while (r.fat_read < v.fat_bytes) {
        const std::uint32_t left = v.fat_bytes - r.fat_read;
        const std::uint32_t chunk = left < DISK_REQUEST_MOST_BYTES ? left : DISK_REQUEST_MOST_BYTES;
        std::uint32_t got = 0;
        if (!read_range(r, v.fat_offset + r.fat_read, chunk, r.fat + r.fat_read, got))
            return false;
        if (got < chunk) {
            // What the image does not hold reads as free clusters.
            std::memset(r.fat + r.fat_read + got, 0, v.fat_bytes - r.fat_read - got);
            r.fat_short = true;
            r.fat_read = v.fat_bytes;
        } else {
            r.fat_read += chunk;
        }
    }
    return true;
}

// ---- Cluster chains --------------------------------------------------------------

// Adds the cluster to the ranges, joined to the last where it follows it; false
// when there is no room for another range.
bool add_cluster(const disk_volume& v, std::uint32_t cluster, disk_extent* ranges, int room, int& count)
{
    const std::uint64_t offset = cluster_offset(v, cluster);
    if (count > 0 && ranges[count - 1].offset + ranges[count - 1].length == offset &&
        ranges[count - 1].length <= UINT32_MAX - v.cluster_bytes) {
        ranges[count - 1].length += v.cluster_bytes;
        return true;
    }
    if (count == room)
        return false;
    ranges[count++] = {offset, v.cluster_bytes};
    return true;
}

// Whether the chain from first reaches cluster within steps clusters: tells a
// loop from a cross-link.
static bool chain_reaches(const disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint32_t cluster,
                          std::uint32_t steps)
{
    std::uint32_t at = first;
    for (std::uint32_t s = 0; s < steps && is_cluster(v, at); ++s) {
        if (at == cluster)
            return true;
        at = fat_entry(r, v, at);
    }
    return false;
}

// Follows a live chain from first for want clusters (0: to its end), claiming
// each one, into the ranges. A fault (a cluster outside the volume, free, bad or
// already claimed, or an end before want) is said in reason.
chain_end follow_chain(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint32_t want,
                       disk_extent* ranges, int room, int& count, bounded_text& reason)
{
    count = 0;
    if (!is_cluster(v, first)) {
        put(reason, "its first cluster ");
        put_number(reason, first);
        put(reason, " lies outside the volume (clusters 2 to ");
        put_number(reason, std::int64_t{v.clusters} + 1);
        put(reason, ")");
        return chain_end::fault;
    }
    const std::uint32_t end_mark = bad_cluster_mark(v) + 1;
    std::uint32_t cluster = first;
    chain_end end = chain_end::whole;
    for (std::uint32_t step = 0;; ++step) {
        if (bit_of(r.claimed, cluster) && step == 0) {
            put(reason, "its first cluster ");
            put_number(reason, cluster);
            put(reason, " belongs to another file or folder already: cross-linked, or a folder inside itself");
            return chain_end::fault;
        }
        if (bit_of(r.claimed, cluster)) {
            put(reason, "its chain reaches cluster ");
            put_number(reason, cluster);
            put(reason, chain_reaches(r, v, first, cluster, step)
                            ? ", which it holds already: a loop"
                            : ", which another file or folder holds: cross-linked");
            return chain_end::fault;
        }
        set_bit(r.claimed, cluster);
        if (end == chain_end::whole && !add_cluster(v, cluster, ranges, room, count))
            end = chain_end::no_room;
        if (want != 0 && step + 1 == want)
            return end;
        const std::uint32_t next = fat_entry(r, v, cluster);
        if (next >= end_mark) {
            if (want == 0)
                return end;
            put(reason, "its chain ends after ");
            put_number(reason, std::int64_t{step} + 1);
            put(reason, " clusters, where its size needs ");
            put_number(reason, want);
            return chain_end::fault;
        }
        if (next == 0 || next == end_mark - 1 || !is_cluster(v, next)) {
            put(reason, "its chain goes from cluster ");
            put_number(reason, cluster);
            put(reason, next == 0 ? " to a cluster the FAT marks free"
                        : next == end_mark - 1 ? " to a cluster the FAT marks bad" : " out of the volume, to ");
            if (next != 0 && next != end_mark - 1)
                put_number(reason, next);
            return chain_end::fault;
        }
        cluster = next;
    }
}
