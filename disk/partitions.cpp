// The partitions of an MBR disk: its four primary entries, and the chain of EBRs
// of its extended partition, each holding a logical partition and the next EBR.

#include "disk/reader_steps.h"

#include <algorithm>
#include <cstring>
#include <string_view>

static bool is_fat_partition_type(unsigned type)
{
    switch (type & ~0x10u) {  // the hidden variants differ in this bit
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return true;
    default: return false;
    }
}

// Compared whole, with no bit masked off: 0x15 is not taken for 0x05, though 0x16 passes as 0x06
// above.
static bool is_extended_partition_type(unsigned type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// A partition table: the signature, the four entries each active or not, one at
// least in use.
bool looks_like_partition_table(const unsigned char* sector)
{
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return false;
    bool used = false;
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned char* entry = sector + 0x1BE + 16 * slot;
        // A FAT boot sector ends in the same 0x55 0xAA, so the signature alone does not prove a
        // table; one entry whose first byte is neither value rules the sector out.
        if (entry[0] != 0x00 && entry[0] != 0x80)
            return false;
        used = used || (entry[4] != 0 && u32_at(entry + 12) != 0);
    }
    return used;
}

// Looks at the type bytes alone, not at the signature or the sector counts, so its answer means
// something only for a sector that is a partition table. An extended type counts because FAT
// partitions may lie inside it.
bool has_fat_partition(const unsigned char* sector)
{
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned type = sector[0x1BE + 16 * slot + 4];
        if (is_fat_partition_type(type) || is_extended_partition_type(type))
            return true;
    }
    return false;
}

// Words one row as a number between two pieces of text. Both texts are built in local buffers,
// which end with this call.
static void give_partition_metadata(disk_reader& r, int number, std::string_view reason_start,
                                    std::int64_t value, std::string_view reason_end)
{
    char path[32];
    bounded_text text = text_in(path);
    put(text, "partition ");
    put_number(text, number);
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    put(words, reason_start);
    put_number(words, value);
    put(words, reason_end);
    give_metadata(r, text_of(text), text_of(words));
}

// Adds a partition of a FAT type as a volume to read, unless it is empty, lies
// past the image's end or overlaps one added before.
static void add_partition(disk_reader& r, int number, unsigned type, std::uint64_t start, std::uint64_t sectors)
{
    // Rounded down, so a partial sector at the end of the image does not count.
    const std::uint64_t image_sectors = r.image_size / SECTOR_BYTES;
    if (sectors == 0)
        return give_partition_metadata(r, number, "its entry gives it ", 0, " sectors");
    if (start >= image_sectors)
        return give_partition_metadata(r, number, "it starts at sector ", static_cast<std::int64_t>(start),
                                       ", past the image's end: not read");
    for (int v = 0; v < r.volume_count; ++v) {
        const disk_volume& other = r.volumes[v];
        const std::uint64_t other_start = other.offset / SECTOR_BYTES;
        const std::uint64_t other_end = other_start + other.length / SECTOR_BYTES;
        // Both ranges exclude their end, so neighbours pass: one of 100 sectors from 63 ends at
        // 163, and another starting at 163 does not overlap it.
        if (start < other_end && other_start < start + sectors)
            return give_partition_metadata(r, number, "it overlaps partition ", other.partition, ": not read");
    }
    if (r.volume_count == DISK_MOST_VOLUMES)
        return give_partition_metadata(r, number, "it is past the ", DISK_MOST_VOLUMES, " partitions read");
    // No return here: the volume is still added, and its length below stays what the entry claims,
    // not what the image holds.
    if (start + sectors > image_sectors)
        give_partition_metadata(r, number, "it ends past the image's end, at sector ",
                                static_cast<std::int64_t>(start + sectors),
                                ": the image is cut short, and is read as far as it goes");
    disk_volume& volume = r.volumes[r.volume_count++];
    volume = {};
    volume.offset = start * SECTOR_BYTES;
    volume.length = sectors * SECTOR_BYTES;
    volume.partition = number;
    volume.partition_type = static_cast<std::uint8_t>(type);
}

// Expects the MBR in r.sector. An extended partition is only noted here, since read_extended_chain
// reads its EBRs into that same buffer and would overwrite the slots not yet looked at.
void read_primary_partitions(disk_reader& r)
{
    r.mbr = true;
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned char* entry = r.sector + 0x1BE + 16 * slot;
        const unsigned type = entry[4];
        const std::uint64_t start = u32_at(entry + 8);
        const std::uint64_t sectors = u32_at(entry + 12);
        if (is_fat_partition_type(type)) {
            add_partition(r, slot + 1, type, start, sectors);
        } else if (is_extended_partition_type(type)) {
            // 0 stands for none found, as partitions are numbered from 1. One refused below leaves
            // it 0, so a later slot can still supply the extended partition.
            if (r.extended_partition != 0)
                give_partition_metadata(r, slot + 1, "a second extended partition, after partition ",
                                        r.extended_partition, ": not read");
            else if (start >= r.image_size / SECTOR_BYTES || sectors == 0)
                give_partition_metadata(r, slot + 1, "an extended partition starting at sector ",
                                        static_cast<std::int64_t>(start), ", past the image's end or empty: not read");
            else {
                r.extended_partition = slot + 1;
                r.extended_start = start;
                r.extended_sectors = sectors;
                r.next_ebr = 0;
                // These offsets count from extended_start, so the first EBR is 0; listing it as
                // seen lets a link back to it be caught as a loop.
                r.ebrs_seen[0] = 0;
                r.ebr_count = 1;
            }
        }
    }
}

// Reads the next EBR of the extended partition: its first entry a logical
// partition, relative to the EBR; its second the next EBR, relative to the
// extended partition's start.
void read_extended_chain(disk_reader& r)
{
    const std::uint64_t ebr = r.extended_start + r.next_ebr;
    std::uint32_t got = 0;
    // Nothing has changed before this point, so a call that returns here to wait can be repeated
    // and asks for the same sector.
    if (!read_range(r, ebr * SECTOR_BYTES, SECTOR_BYTES, r.sector, got))
        return;
    // Set before the checks, so each return below leaves the chain; only a link that passes them
    // all sets extended_chain again, for one more EBR.
    r.phase = disk_phase::boot_sector;
    if (got < SECTOR_BYTES || r.sector[510] != 0x55 || r.sector[511] != 0xAA)
        return give_partition_metadata(r, r.extended_partition,
                                       "its chain of logical partitions has no partition table at sector ",
                                       static_cast<std::int64_t>(ebr), ": the rest are not read");
    const unsigned char* logical = r.sector + 0x1BE;
    const unsigned char* next = r.sector + 0x1BE + 16;
    if (logical[4] != 0 && u32_at(logical + 12) != 0) {
        // Counted before the type is looked at, so a logical partition that is not FAT still uses
        // up a number: if the first is one, the next is still partition 6.
        const int number = 5 + r.logical_count++;
        // With extended_start 1000 and next_ebr 500, an entry at 63 starts at sector 1563, while a
        // link of 800 leads to the EBR at 1800.
        if (is_fat_partition_type(logical[4]))
            add_partition(r, number, logical[4], ebr + u32_at(logical + 8), u32_at(logical + 12));
    }
    if (!is_extended_partition_type(next[4]) || u32_at(next + 12) == 0)
        return;
    const std::uint64_t relative = u32_at(next + 8);
    for (int i = 0; i < r.ebr_count; ++i)
        if (r.ebrs_seen[i] == relative)
            return give_partition_metadata(r, r.extended_partition,
                                           "its chain of logical partitions comes back to sector ",
                                           static_cast<std::int64_t>(r.extended_start + relative),
                                           ": a loop, the rest are not read");
    if (relative >= r.extended_sectors)
        return give_partition_metadata(r, r.extended_partition,
                                       "its chain of logical partitions leaves it for sector ",
                                       static_cast<std::int64_t>(r.extended_start + relative),
                                       ": the rest are not read");
    // ebr_count already includes the first EBR, so ebrs_seen needs room for
    // DISK_MOST_LOGICAL_PARTITIONS + 1 offsets.
    if (r.ebr_count > DISK_MOST_LOGICAL_PARTITIONS)
        return give_partition_metadata(r, r.extended_partition, "it holds more than ",
                                       DISK_MOST_LOGICAL_PARTITIONS, " logical partitions: the rest are not read");
    r.ebrs_seen[r.ebr_count++] = relative;
    r.next_ebr = relative;
    r.phase = disk_phase::extended_chain;
}
