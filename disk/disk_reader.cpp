#include "disk/disk_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "disk/fat_names.h"
#include "macro/macro_file.h"

static_assert(DISK_REQUEST_MOST_BYTES <= DISK_IMAGE_DISK_FILE_BYTES);
static_assert(MACRO_FILE_BYTES <= DISK_REQUEST_MOST_BYTES);

constexpr std::uint32_t SECTOR_BYTES = 512;  // of an MBR disk, and of a boot sector's fields

static std::uint32_t u16_at(const unsigned char* bytes)
{
    return bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8;
}

static std::uint32_t u32_at(const unsigned char* bytes)
{
    return u16_at(bytes) | u16_at(bytes + 2) << 16;
}

// ---- Reading ranges ------------------------------------------------------------

// Whether the bytes of the range are in into, got of them (fewer where the image
// ends); else the range is asked for, and false until the caller hands it over.
// Past the image's end, and from an ImageDisk image's unpacked sectors, a range
// is served at once.
static bool read_range(disk_reader& r, std::uint64_t offset, std::uint32_t length, unsigned char* into,
                       std::uint32_t& got)
{
    if (r.asked && r.given && r.request.offset == offset && r.asked_length == length && r.request_into == into) {
        r.asked = false;
        r.given = false;
        got = r.given_length;
        return true;
    }
    if (offset >= r.image_size) {
        got = 0;
        return true;
    }
    const std::uint64_t left = r.image_size - offset;
    const std::uint32_t cut = left < length ? static_cast<std::uint32_t>(left) : length;
    if (r.image_disk) {
        std::memcpy(into, r.unpacked + offset, cut);
        got = cut;
        return true;
    }
    r.asked = true;
    r.given = false;
    r.request = {offset, cut};
    r.asked_length = length;
    r.request_into = into;
    ++r.requests;
    return false;
}

// ---- Handing files over ---------------------------------------------------------

static bounded_text begin_file(disk_reader& r, disk_found found)
{
    r.file.found = found;
    r.file.short_name[0] = '\0';
    r.file.size = 0;
    r.file.extent_count = 0;
    r.file.readable = true;
    r.file.detail[0] = '\0';
    return text_in(r.file.path);
}

// Adds to the detail of a file whose bytes touch a sector an ImageDisk image had
// no data for which one it was.
static void note_missing_sectors(disk_reader& r)
{
    for (int e = 0; e < r.file.extent_count; ++e) {
        const disk_extent extent = r.file.extents[e];
        for (int m = 0; m < r.missing_sector_count; ++m) {
            const disk_missing_sector& missing = r.missing_sectors[m];
            if (missing.offset < extent.offset + extent.length && extent.offset < missing.offset + missing.length) {
                bounded_text detail{r.file.detail, r.file.detail + std::strlen(r.file.detail),
                                    r.file.detail + DISK_DETAIL_BYTES - 1};
                if (detail.at != detail.start)
                    put(detail, "; ");
                put(detail, "cylinder ");
                put_number(detail, missing.cylinder);
                put(detail, " head ");
                put_number(detail, missing.head);
                put(detail, " sector ");
                put_number(detail, missing.number);
                put(detail, " was missing in the image: its bytes are zeros here");
                return;
            }
        }
    }
}

static void hand_over(disk_reader& r)
{
    if (r.file.readable && r.file.extent_count > 0) {
        const disk_extent last = r.file.extents[r.file.extent_count - 1];
        if (last.offset + last.length > r.image_size) {
            r.file.readable = false;
            r.file.extent_count = 0;
            bounded_text detail = text_in(r.file.detail);
            put(detail, "its bytes reach past the image's end at byte ");
            put_number(detail, static_cast<std::int64_t>(r.image_size));
            put(detail, " (the image is cut short)");
        }
    }
    if (r.file.readable && r.image_disk)
        note_missing_sectors(r);
    switch (r.file.found) {
    case disk_found::directory: ++r.summary.files; break;
    case disk_found::deleted: ++r.summary.deleted; break;
    case disk_found::free_space: ++r.summary.free_space; break;
    case disk_found::metadata: break;
    }
    if (!r.file.readable || r.file.found == disk_found::metadata)
        ++r.summary.unreadable;
    if (r.found != nullptr)
        r.found(r.file, r.context);
}

// A row for what of the image could not be read: path names it, reason says why.
static void give_metadata(disk_reader& r, std::string_view path, std::string_view reason)
{
    bounded_text text = begin_file(r, disk_found::metadata);
    put(text, path);
    r.file.readable = false;
    bounded_text detail = text_in(r.file.detail);
    put(detail, reason);
    hand_over(r);
}

// The path of a volume's root folder: "partition 2" on an MBR disk, else "".
static void put_volume_path(bounded_text& text, const disk_volume& volume)
{
    if (volume.partition != 0) {
        put(text, "partition ");
        put_number(text, volume.partition);
    }
}

// A row for a volume or partition, with "<volume>" for the image's only one.
static void give_volume_metadata(disk_reader& r, const disk_volume& volume, std::string_view reason)
{
    char path[64];
    bounded_text text = text_in(path);
    if (volume.partition != 0)
        put_volume_path(text, volume);
    else
        put(text, "<volume>");
    give_metadata(r, text_of(text), reason);
}

// ---- Partitions ------------------------------------------------------------------

static bool is_fat_partition_type(unsigned type)
{
    switch (type & ~0x10u) {  // the hidden variants differ in this bit
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return true;
    default: return false;
    }
}

static bool is_extended_partition_type(unsigned type)
{
    return type == 0x05 || type == 0x0F || type == 0x85;
}

// A partition table: the signature, the four entries each active or not, one at
// least in use.
static bool looks_like_partition_table(const unsigned char* sector)
{
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return false;
    bool used = false;
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned char* entry = sector + 0x1BE + 16 * slot;
        if (entry[0] != 0x00 && entry[0] != 0x80)
            return false;
        used = used || (entry[4] != 0 && u32_at(entry + 12) != 0);
    }
    return used;
}

static bool has_fat_partition(const unsigned char* sector)
{
    for (int slot = 0; slot < 4; ++slot) {
        const unsigned type = sector[0x1BE + 16 * slot + 4];
        if (is_fat_partition_type(type) || is_extended_partition_type(type))
            return true;
    }
    return false;
}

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
        if (start < other_end && other_start < start + sectors)
            return give_partition_metadata(r, number, "it overlaps partition ", other.partition, ": not read");
    }
    if (r.volume_count == DISK_MOST_VOLUMES)
        return give_partition_metadata(r, number, "it is past the ", DISK_MOST_VOLUMES, " partitions read");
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

static void read_primary_partitions(disk_reader& r)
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
                r.ebrs_seen[0] = 0;
                r.ebr_count = 1;
            }
        }
    }
}

// Reads the next EBR of the extended partition: its first entry a logical
// partition, relative to the EBR; its second the next EBR, relative to the
// extended partition's start.
static void read_extended_chain(disk_reader& r)
{
    const std::uint64_t ebr = r.extended_start + r.next_ebr;
    std::uint32_t got = 0;
    if (!read_range(r, ebr * SECTOR_BYTES, SECTOR_BYTES, r.sector, got))
        return;
    r.phase = disk_phase::boot_sector;
    if (got < SECTOR_BYTES || r.sector[510] != 0x55 || r.sector[511] != 0xAA)
        return give_partition_metadata(r, r.extended_partition,
                                       "its chain of logical partitions has no partition table at sector ",
                                       static_cast<std::int64_t>(ebr), ": the rest are not read");
    const unsigned char* logical = r.sector + 0x1BE;
    const unsigned char* next = r.sector + 0x1BE + 16;
    if (logical[4] != 0 && u32_at(logical + 12) != 0) {
        const int number = 5 + r.logical_count++;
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
    if (r.ebr_count > DISK_MOST_LOGICAL_PARTITIONS)
        return give_partition_metadata(r, r.extended_partition, "it holds more than ",
                                       DISK_MOST_LOGICAL_PARTITIONS, " logical partitions: the rest are not read");
    r.ebrs_seen[r.ebr_count++] = relative;
    r.next_ebr = relative;
    r.phase = disk_phase::extended_chain;
}

// ---- The first sector: what the image is -----------------------------------------

static void read_image_disk_file(disk_reader& r)
{
    while (r.image_disk_read < r.image_disk_file_length) {
        const std::uint32_t left = r.image_disk_file_length - r.image_disk_read;
        const std::uint32_t chunk = left < DISK_REQUEST_MOST_BYTES ? left : DISK_REQUEST_MOST_BYTES;
        std::uint32_t got = 0;
        if (!read_range(r, r.image_disk_read, chunk, r.work + r.image_disk_read, got))
            return;
        r.image_disk_read += got;
        if (got < chunk)
            r.image_disk_file_length = r.image_disk_read;
    }
    image_disk_unpacking unpacking{r.work, r.image_disk_file_length, r.image_disk_sectors, DISK_IMAGE_DISK_SECTORS,
                                   r.unpacked, DISK_UNPACKED_BYTES, r.missing_sectors, DISK_MISSING_SECTORS,
                                   0, 0, 0};
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    put(words, "an ImageDisk image whose sectors cannot be unpacked: ");
    if (!unpack_image_disk(unpacking, words)) {
        give_metadata(r, "<image>", text_of(words));
        r.phase = disk_phase::listed;
        return;
    }
    r.image_disk = true;
    r.summary.image_disk = true;
    r.unpacked_length = unpacking.unpacked_length;
    r.image_size = unpacking.unpacked_length;
    r.missing_sector_count = unpacking.missing_count;
    r.missing_sector_total = unpacking.missing_total;
    r.phase = disk_phase::first_sector;
}

static void read_first_sector(disk_reader& r)
{
    std::uint32_t got = 0;
    if (!read_range(r, 0, SECTOR_BYTES, r.sector, got))
        return;
    std::memset(r.sector + got, 0, sizeof r.sector - got);
    r.phase = disk_phase::listed;
    if (!r.image_disk && is_image_disk(r.sector, got)) {
        r.summary.is_image = true;
        if (r.image_size > DISK_IMAGE_DISK_FILE_BYTES) {
            char reason[DISK_DETAIL_BYTES];
            bounded_text words = text_in(reason);
            put(words, "an ImageDisk image of ");
            put_number(words, static_cast<std::int64_t>(r.image_size));
            put(words, " bytes, more than the ");
            put_number(words, DISK_IMAGE_DISK_FILE_BYTES);
            put(words, " read");
            give_metadata(r, "<image>", text_of(words));
            return;
        }
        r.image_disk_file_length = static_cast<std::uint32_t>(r.image_size);
        r.image_disk_read = 0;
        r.phase = disk_phase::image_disk_file;
        return;
    }
    if (got < SECTOR_BYTES) {
        if (r.image_disk)
            give_metadata(r, "<image>", "its sectors hold less than one sector of 512 bytes");
        return;
    }
    disk_volume volume{};
    volume.length = r.image_size;
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    const boot_sector_kind kind = read_boot_sector(r.sector, volume, words);
    if (kind == boot_sector_kind::fat) {
        r.summary.is_image = true;
        r.volumes[0] = {};
        r.volumes[0].length = r.image_size;
        r.volume_count = 1;
        r.phase = disk_phase::boot_sector;
    } else if (looks_like_partition_table(r.sector)) {
        r.summary.is_image = true;
        read_primary_partitions(r);
        r.phase = r.extended_partition != 0 ? disk_phase::extended_chain : disk_phase::boot_sector;
    } else if (kind == boot_sector_kind::broken) {
        r.summary.is_image = true;
        give_volume_metadata(r, volume, text_of(words));
    } else if (r.image_disk) {
        give_metadata(r, "<image>", "its sectors hold no FAT volume and no partition table");
    }
}

// ---- The FAT ---------------------------------------------------------------------

static std::uint32_t fat_entry(const disk_reader& r, const disk_volume& v, std::uint32_t cluster)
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

static std::uint32_t bad_cluster_mark(const disk_volume& v)
{
    return v.fat_bits == 12 ? 0xFF7 : v.fat_bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
}

static bool is_cluster(const disk_volume& v, std::uint32_t cluster)
{
    return cluster >= 2 && cluster - 2 < v.clusters;
}

static bool bit_of(const unsigned char* bits, std::uint32_t index)
{
    return (bits[index / 8] >> (index % 8) & 1) != 0;
}

static void set_bit(unsigned char* bits, std::uint32_t index)
{
    bits[index / 8] = static_cast<unsigned char>(bits[index / 8] | 1 << (index % 8));
}

// Reads the first copy of the volume's FAT; true when it is read.
static bool read_first_fat(disk_reader& r, disk_volume& v)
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
static bool add_cluster(const disk_volume& v, std::uint32_t cluster, disk_extent* ranges, int room, int& count)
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

enum class chain_end { whole, fault, no_room };

// Follows a live chain from first for want clusters (0: to its end), claiming
// each one, into the ranges. A fault (a cluster outside the volume, free, bad or
// already claimed, or an end before want) is said in reason.
static chain_end follow_chain(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint32_t want,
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
            put(reason, chain_reaches(r, v, first, cluster, step) ? ", which it holds already: a loop"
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

// ---- Folders ---------------------------------------------------------------------

// Queues a folder to walk, its path after those of the folders queued before.
static void queue_folder(disk_reader& r, std::uint32_t first_cluster, std::string_view path, bool deleted)
{
    if (r.pending_count == DISK_PENDING_FOLDERS || DISK_PATH_POOL_BYTES - r.path_pool_used < path.size()) {
        give_metadata(r, path, "too many folders wait to be walked: this one is not read");
        return;
    }
    std::memcpy(r.path_pool + r.path_pool_used, path.data(), path.size());
    r.pending[r.pending_count++] = {first_cluster, r.path_pool_used, static_cast<std::uint32_t>(path.size()), deleted};
    r.path_pool_used += static_cast<std::uint32_t>(path.size());
}

static void give_folder_metadata(disk_reader& r, std::string_view prefix, std::string_view reason)
{
    char detail[DISK_DETAIL_BYTES];
    bounded_text words = text_in(detail);
    put(words, prefix);
    put(words, reason);
    const std::string_view path{r.folder_path, r.folder_path_length};
    give_metadata(r, path.empty() ? std::string_view{"<volume>"} : path, text_of(words));
}

// Plans the ranges of the folder's clusters: the FAT12/16 root region, a live
// folder's chain, or a deleted folder's first cluster and the free ones after it.
static void plan_folder(disk_reader& r, const disk_volume& v)
{
    r.run_count = 0;
    r.run_at = 0;
    r.run_read = 0;
    r.folder_length = 0;
    r.folder_short = false;
    const std::uint32_t first = r.folder.first_cluster;
    if (first == 0 && !r.folder.deleted) {
        r.runs[r.run_count++] = {v.root_offset, v.root_bytes};
        return;
    }
    const std::uint32_t most = DISK_DIRECTORY_BYTES / v.cluster_bytes;
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    if (!r.folder.deleted) {
        const chain_end end = follow_chain(r, v, first, 0, r.runs, DISK_DIRECTORY_RUNS, r.run_count, words);
        if (end == chain_end::fault)
            give_folder_metadata(r, "the folder is read up to where ", text_of(words));
        std::uint64_t bytes = 0;
        for (int i = 0; i < r.run_count; ++i) {
            if (bytes + r.runs[i].length > DISK_DIRECTORY_BYTES) {
                r.runs[i].length = static_cast<std::uint32_t>(DISK_DIRECTORY_BYTES - bytes);
                r.run_count = i + 1;
                give_folder_metadata(r, "", "the folder holds more than 65536 entries: the rest are not read");
                break;
            }
            bytes += r.runs[i].length;
        }
        if (end == chain_end::no_room)
            give_folder_metadata(r, "", "the folder lies in too many pieces: the rest are not read");
        return;
    }
    // A deleted folder's clusters are free where they were not reused; those
    // after its first are taken while they are free, up to a folder's most.
    if (!is_cluster(v, first)) {
        put(words, "the deleted folder's first cluster ");
        put_number(words, first);
        put(words, " lies outside the volume");
        give_folder_metadata(r, "", text_of(words));
        return;
    }
    if (fat_entry(r, v, first) != 0 || bit_of(r.walked_deleted, first)) {
        put(words, "the deleted folder's first cluster ");
        put_number(words, first);
        put(words, fat_entry(r, v, first) != 0 ? " is in use by another file: likely overwritten"
                                               : " was walked already as another deleted folder's");
        give_folder_metadata(r, "", text_of(words));
        return;
    }
    for (std::uint32_t c = first; is_cluster(v, c) && c - first < most && fat_entry(r, v, c) == 0 &&
                                  !bit_of(r.walked_deleted, c);
         ++c) {
        set_bit(r.walked_deleted, c);
        add_cluster(v, c, r.runs, DISK_DIRECTORY_RUNS, r.run_count);
    }
}

// Reads the folder's ranges into directory; true when all are read.
static bool read_folder_bytes(disk_reader& r)
{
    while (r.run_at < r.run_count) {
        const disk_extent run = r.runs[r.run_at];
        const std::uint32_t left = run.length - r.run_read;
        const std::uint32_t chunk = left < DISK_REQUEST_MOST_BYTES ? left : DISK_REQUEST_MOST_BYTES;
        std::uint32_t got = 0;
        if (!read_range(r, run.offset + r.run_read, chunk, r.directory + r.folder_length, got))
            return false;
        r.folder_length += got;
        if (got < chunk) {
            give_folder_metadata(r, "", "the image ends, or a read of it fails, inside the folder: the rest of it is not read");
            r.run_at = r.run_count;
            break;
        }
        r.run_read += chunk;
        if (r.run_read == run.length) {
            ++r.run_at;
            r.run_read = 0;
        }
    }
    return true;
}

// The number of a deleted name's "<deleted N>" in its folder: 1 for its first.
static std::uint32_t deleted_name_count(disk_reader& r, std::string_view name)
{
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    hash |= 1;  // 0 marks a free slot
    std::uint32_t slot = static_cast<std::uint32_t>(hash % DISK_NAME_SLOTS);
    while (r.name_slots[slot].hash != 0 && r.name_slots[slot].hash != hash)
        slot = (slot + 1) % DISK_NAME_SLOTS;
    if (r.name_slots[slot].hash == 0) {
        r.name_slots[slot] = {hash, 0};
        r.name_slot_list[r.name_slots_used++] = slot;
    }
    return ++r.name_slots[slot].count;
}

static void forget_deleted_names(disk_reader& r)
{
    for (int i = 0; i < r.name_slots_used; ++i)
        r.name_slots[r.name_slot_list[i]] = {0, 0};
    r.name_slots_used = 0;
}

// The long name gathered from the pieces before an entry.
struct long_name {
    std::uint16_t units[20 * 13];
    int length;        // units, when whole
    int expected;      // pieces still to come, of a live name
    int pieces;        // of a deleted name, gathered so far
    std::uint8_t checksum;
    bool live;
    bool whole;        // so far
};

static void gather_long_name_piece(long_name& name, const unsigned char* entry)
{
    std::uint16_t units[13];
    bool ended = false;
    const int count = long_name_piece(entry, units, ended);
    if (entry[0] == 0xE5) {
        // A deleted name's pieces lost their numbers: they stand in order, last
        // piece first, each but the first full. The first must hold the name's
        // end, or a piece before it may have been taken by a later entry.
        if (name.live || name.pieces == 0 || name.checksum != entry[13]) {
            name = {};
            name.checksum = entry[13];
            name.whole = ended;
        } else if (ended || name.pieces == 20) {
            name.whole = false;
        }
        if (name.pieces < 20) {
            std::memmove(name.units + 13, name.units, sizeof(std::uint16_t) * 13 * static_cast<unsigned>(name.pieces));
            std::memcpy(name.units, units, sizeof units);
            name.length = name.pieces == 0 ? count : name.length + 13;
            ++name.pieces;
        }
        name.live = false;
        return;
    }
    const int ordinal = entry[0] & 0x1F;
    if ((entry[0] & 0x40) != 0) {
        name = {};
        name.live = true;
        name.checksum = entry[13];
        name.whole = ordinal >= 1 && ordinal <= 20;
        name.expected = ordinal;
        name.length = (ordinal - 1) * 13 + count;
    } else if (!name.live || ordinal != name.expected || entry[13] != name.checksum || ended) {
        name.whole = false;
        return;
    }
    if (!name.whole)
        return;
    std::memcpy(name.units + (ordinal - 1) * 13, units, sizeof units);
    --name.expected;
}

// Whether the gathered long name is the entry's: whole, and of its checksum. A
// deleted entry's first byte is lost, so the checksum is tried with the long
// name's first letter in capitals, with '_', and, for a letter outside ASCII,
// with every OEM byte.
static bool long_name_fits(const long_name& name, const unsigned char* entry, bool deleted)
{
    if (!name.whole || name.length == 0 || (name.live ? name.expected != 0 : name.pieces == 0) || name.live == deleted)
        return false;
    if (!deleted)
        return short_name_checksum(entry) == name.checksum;
    unsigned char bytes[11];
    std::memcpy(bytes, entry, 11);
    int at = 0;
    while (at < name.length && (name.units[at] == '.' || name.units[at] == ' '))
        ++at;
    const unsigned letter = at < name.length ? name.units[at] : '_';
    const unsigned capital = letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter;
    const unsigned tries[2] = {capital < 0x80 ? capital : '_', '_'};
    for (const unsigned first : tries) {
        bytes[0] = static_cast<unsigned char>(first);
        if (short_name_checksum(bytes) == name.checksum)
            return true;
    }
    if (letter >= 0x80)
        for (unsigned first = 0x80; first <= 0xFF; ++first) {
            bytes[0] = static_cast<unsigned char>(first);
            if (short_name_checksum(bytes) == name.checksum)
                return true;
        }
    return false;
}

static void remember_deleted_start(disk_reader& r, std::uint32_t cluster)
{
    if (r.deleted_start_count < DISK_DELETED_STARTS)
        r.deleted_starts[r.deleted_start_count++] = {static_cast<std::uint16_t>(r.volume_at), cluster};
}

// Where a deleted file's bytes likely lie: from its first cluster, contiguous,
// for its size, whole where the FAT marks all those clusters free.
static void place_deleted_bytes(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint64_t size)
{
    bounded_text detail = text_in(r.file.detail);
    if (size == 0)
        return;
    if (!is_cluster(v, first)) {
        r.file.readable = false;
        put(detail, "its first cluster ");
        put_number(detail, first);
        put(detail, " lies outside the volume");
        return;
    }
    const std::uint64_t clusters = (size + v.cluster_bytes - 1) / v.cluster_bytes;
    put(detail, "from its first cluster ");
    put_number(detail, first);
    put(detail, ", contiguous, for its size; ");
    if (first - 2 + clusters > v.clusters) {
        r.file.readable = false;
        put(detail, "its size reaches past the volume's last cluster");
        return;
    }
    for (std::uint32_t c = first; c - first < clusters; ++c) {
        const std::uint32_t entry = fat_entry(r, v, c);
        if (entry != 0) {
            r.file.readable = false;
            put(detail, "cluster ");
            put_number(detail, c);
            put(detail, entry == bad_cluster_mark(v) ? " is marked bad: likely unreadable"
                                                     : " is in use by another file: likely overwritten");
            return;
        }
    }
    put(detail, "the FAT marks those clusters free: likely whole");
    r.file.extents[0] = {cluster_offset(v, first), static_cast<std::uint32_t>(size)};
    r.file.extent_count = 1;
    remember_deleted_start(r, first);
}

// Where a live file's bytes lie: its chain, for its size.
static void place_live_bytes(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint64_t size)
{
    bounded_text detail = text_in(r.file.detail);
    if (size == 0)
        return;
    if (first == 0) {
        r.file.readable = false;
        put(detail, "its entry gives no first cluster for its ");
        put_number(detail, static_cast<std::int64_t>(size));
        put(detail, " bytes");
        return;
    }
    const std::uint64_t clusters = (size + v.cluster_bytes - 1) / v.cluster_bytes;
    if (clusters > v.clusters) {
        r.file.readable = false;
        put(detail, "its size is larger than the volume");
        return;
    }
    const chain_end end = follow_chain(r, v, first, static_cast<std::uint32_t>(clusters), r.file.extents,
                                       DISK_MOST_EXTENTS, r.file.extent_count, detail);
    if (end != chain_end::whole) {
        r.file.readable = false;
        r.file.extent_count = 0;
        if (end == chain_end::no_room) {
            put(detail, "its bytes lie in more than ");
            put_number(detail, DISK_MOST_EXTENTS);
            put(detail, " pieces: too fragmented to be read");
        }
        return;
    }
    // The last cluster holds the end of the file and what follows it.
    disk_extent& last = r.file.extents[r.file.extent_count - 1];
    last.length -= static_cast<std::uint32_t>(clusters * v.cluster_bytes - size);
}

static bool is_dot_entry(const unsigned char* entry)
{
    return std::memcmp(entry, ".          ", 11) == 0 || std::memcmp(entry, "..         ", 11) == 0;
}

// Lists the entries of the folder read: files handed over, folders queued.
static void list_folder(disk_reader& r, const disk_volume& v)
{
    forget_deleted_names(r);
    if (r.folder.deleted && r.run_count > 0 && r.folder_length >= 32 &&
        std::memcmp(r.directory, ".          ", 11) != 0) {
        char words[DISK_DETAIL_BYTES];
        bounded_text reason = text_in(words);
        put(reason, "the deleted folder's first cluster ");
        put_number(reason, r.folder.first_cluster);
        put(reason, " no longer starts with a folder's entries: likely overwritten");
        give_folder_metadata(r, "", text_of(reason));
        return;
    }
    long_name name{};
    const std::string_view folder_path{r.folder_path, r.folder_path_length};
    for (std::uint32_t at = 0; at + 32 <= r.folder_length; at += 32) {
        const unsigned char* entry = r.directory + at;
        if (entry[0] == 0x00)
            break;
        const unsigned attributes = entry[11];
        if ((attributes & 0x3F) == 0x0F) {
            gather_long_name_piece(name, entry);
            continue;
        }
        const bool entry_deleted = entry[0] == 0xE5;
        const bool named_long = long_name_fits(name, entry, entry_deleted);
        const int long_length = named_long ? name.length : 0;
        name.length = 0;
        name.whole = false;
        name.pieces = 0;
        name.live = false;
        if ((attributes & 0x08) != 0 || is_dot_entry(entry))
            continue;
        const bool deleted = entry_deleted || r.folder.deleted;
        std::uint32_t first = u16_at(entry + 26);
        if (v.fat_bits == 32)
            first |= u16_at(entry + 20) << 16;
        const std::uint64_t size = u32_at(entry + 28);

        bounded_text path = begin_file(r, deleted ? disk_found::deleted : disk_found::directory);
        put(path, folder_path);
        if (!folder_path.empty())
            put(path, "/");
        const char* const name_start = path.at;
        if (named_long) {
            put_utf16(path, name.units, long_length, entry_deleted);
            bounded_text short_name = text_in(r.file.short_name);
            put_short_name(short_name, entry, entry_deleted);
        } else {
            put_short_name(path, entry, entry_deleted);
        }
        if (entry_deleted) {
            const std::uint32_t count =
                deleted_name_count(r, {name_start, static_cast<std::size_t>(path.at - name_start)});
            put(path, " <deleted");
            if (count > 1) {
                put(path, " ");
                put_number(path, count);
            }
            put(path, ">");
        }
        if ((attributes & 0x10) != 0) {
            // The path leaves the file's room, which the next row takes.
            char folder[DISK_PATH_BYTES];
            std::memcpy(folder, r.file.path, sizeof folder);
            const std::string_view subfolder{folder, static_cast<std::size_t>(path.at - path.start)};
            if (!deleted && !is_cluster(v, first)) {
                char words[DISK_DETAIL_BYTES];
                bounded_text reason = text_in(words);
                put(reason, "the folder's first cluster ");
                put_number(reason, first);
                put(reason, " lies outside the volume");
                give_metadata(r, subfolder, text_of(reason));
            } else {
                queue_folder(r, first, subfolder, deleted);
            }
            continue;
        }
        r.file.size = size;
        if (deleted)
            place_deleted_bytes(r, v, first, size);
        else
            place_live_bytes(r, v, first, size);
        hand_over(r);
    }
}

static void next_volume(disk_reader& r)
{
    ++r.volume_at;
    r.phase = disk_phase::boot_sector;
}

static void read_volume_boot_sector(disk_reader& r)
{
    if (r.volume_at == r.volume_count) {
        r.phase = disk_phase::listed;
        return;
    }
    disk_volume& v = r.volumes[r.volume_at];
    std::uint32_t got = 0;
    if (!read_range(r, v.offset, SECTOR_BYTES, r.sector, got))
        return;
    if (got < SECTOR_BYTES) {
        next_volume(r);
        return give_volume_metadata(r, v, "the image ends, or a read of it fails, before its boot sector");
    }
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    const boot_sector_kind kind = read_boot_sector(r.sector, v, words);
    if (kind == boot_sector_kind::none) {
        put(words, "a partition of a FAT type (0x");
        const char digits[] = "0123456789ABCDEF";
        put(words, {&digits[v.partition_type >> 4], 1});
        put(words, {&digits[v.partition_type & 0xF], 1});
        put(words, ") whose first sector is no FAT boot sector");
        next_volume(r);
        return give_volume_metadata(r, v, text_of(words));
    }
    if (kind == boot_sector_kind::broken) {
        v.fat_bits = 0;
        next_volume(r);
        return give_volume_metadata(r, v, text_of(words));
    }
    if (v.fat_bytes > DISK_FAT_BYTES) {
        v.fat_bits = 0;
        next_volume(r);
        put(words, "its FAT of ");
        put_number(words, v.fat_bytes);
        put(words, " bytes is larger than the ");
        put_number(words, DISK_FAT_BYTES);
        put(words, " read");
        return give_volume_metadata(r, v, text_of(words));
    }
    ++r.summary.volumes;
    r.summary.fat_bits_seen |= v.fat_bits == 12 ? 1 : v.fat_bits == 16 ? 2 : 4;
    r.fat_read = 0;
    r.fat_short = false;
    r.fat_volume = -1;
    r.phase = disk_phase::fat;
}

static void read_volume_fat(disk_reader& r)
{
    disk_volume& v = r.volumes[r.volume_at];
    if (!read_first_fat(r, v))
        return;
    r.fat_volume = r.volume_at;
    if (r.fat_short)
        give_volume_metadata(r, v, "the image ends, or a read of it fails, inside its FAT: the clusters past that read as free");
    v.free_clusters = 0;
    for (std::uint32_t c = 2; c - 2 < v.clusters; ++c)
        v.free_clusters += fat_entry(r, v, c) == 0;
    const std::size_t bitmap_bytes = (std::size_t{v.clusters} + 2 + 7) / 8;
    std::memset(r.claimed, 0, bitmap_bytes);
    std::memset(r.walked_deleted, 0, bitmap_bytes);
    r.pending_count = 0;
    r.path_pool_used = 0;
    char path[32];
    bounded_text root = text_in(path);
    put_volume_path(root, v);
    queue_folder(r, v.fat_bits == 32 ? v.root_cluster : 0, text_of(root), false);
    r.phase = disk_phase::next_folder;
}

static void take_next_folder(disk_reader& r)
{
    const disk_volume& v = r.volumes[r.volume_at];
    if (r.pending_count == 0)
        return next_volume(r);
    r.folder = r.pending[--r.pending_count];
    std::memcpy(r.folder_path, r.path_pool + r.folder.path_at, r.folder.path_length);
    r.folder_path_length = r.folder.path_length;
    r.path_pool_used = r.folder.path_at;
    plan_folder(r, v);
    r.phase = disk_phase::folder_bytes;
}

static void read_folder(disk_reader& r)
{
    if (!read_folder_bytes(r))
        return;
    list_folder(r, r.volumes[r.volume_at]);
    r.phase = disk_phase::next_folder;
}

// ---- Free space ------------------------------------------------------------------

// Whether the bytes hold a table's heads, each NO_MACRO, END_OF_LIST or a node,
// with a macro defined and not all empty, no node the head of two keys, and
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
    // Every macro has nodes of its own: a node at the head of two keys is no
    // table's, but what runs of one byte value look like.
    bool a_head[MACRO_NODES] = {};
    for (int key = 0; key < KEY_CODES; ++key) {
        const auto head = static_cast<std::int16_t>(u16_at(bytes + 2 * key));
        if (head >= 0 && head < MACRO_NODES) {
            if (a_head[head])
                return false;
            a_head[head] = true;
        }
    }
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

static bool is_deleted_start(const disk_reader& r, std::uint32_t cluster)
{
    const disk_deleted_start key{static_cast<std::uint16_t>(r.volume_at), cluster};
    return std::binary_search(r.deleted_starts, r.deleted_starts + r.deleted_start_count, key,
                              [](const disk_deleted_start& a, const disk_deleted_start& b) {
                                  return a.volume != b.volume ? a.volume < b.volume : a.cluster < b.cluster;
                              });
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

static void read_free_fat(disk_reader& r)
{
    if (r.volume_at == r.volume_count) {
        r.phase = disk_phase::done;
        return;
    }
    disk_volume& v = r.volumes[r.volume_at];
    if (v.fat_bits == 0) {
        ++r.volume_at;
        return;
    }
    if (r.fat_volume != r.volume_at) {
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
static void search_free_clusters(disk_reader& r)
{
    const disk_volume& v = r.volumes[r.volume_at];
    const std::uint32_t last = v.clusters + 1;
    std::uint32_t first = r.free_cluster_at;
    while (first <= last && fat_entry(r, v, first) != 0)
        ++first;
    if (first > last) {
        ++r.volume_at;
        r.phase = disk_phase::free_fat;
        return;
    }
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

// ---- The calls -------------------------------------------------------------------

void disk_start(disk_reader& reader, std::uint64_t image_size, disk_file_found found, void* context)
{
    disk_reader& r = reader;
    r.found = found;
    r.context = context;
    r.image_size = image_size;
    r.phase = disk_phase::first_sector;
    r.asked = false;
    r.given = false;
    r.request = {0, 0};
    r.request_into = nullptr;
    r.asked_length = 0;
    r.given_length = 0;
    r.requests = 0;
    r.image_disk = false;
    r.image_disk_file_length = 0;
    r.image_disk_read = 0;
    r.unpacked_length = 0;
    r.missing_sector_count = 0;
    r.missing_sector_total = 0;
    r.mbr = false;
    r.extended_start = 0;
    r.extended_sectors = 0;
    r.next_ebr = 0;
    r.extended_partition = 0;
    r.logical_count = 0;
    r.ebr_count = 0;
    r.volume_count = 0;
    r.volume_at = 0;
    r.fat_volume = -1;
    r.fat_read = 0;
    r.fat_short = false;
    r.pending_count = 0;
    r.path_pool_used = 0;
    r.folder = {};
    r.folder_path_length = 0;
    r.run_count = 0;
    r.run_at = 0;
    r.run_read = 0;
    r.folder_length = 0;
    r.folder_short = false;
    forget_deleted_names(r);
    r.deleted_start_count = 0;
    r.free_cluster_at = 0;
    r.free_searched = 0;
    r.free_total = 0;
    r.summary = {};
}

bool disk_next(disk_reader& reader, disk_request& request)
{
    disk_reader& r = reader;
    for (;;) {
        if (r.asked && !r.given) {
            request = r.request;
            return true;
        }
        switch (r.phase) {
        case disk_phase::first_sector: read_first_sector(r); break;
        case disk_phase::image_disk_file: read_image_disk_file(r); break;
        case disk_phase::extended_chain: read_extended_chain(r); break;
        case disk_phase::boot_sector: read_volume_boot_sector(r); break;
        case disk_phase::fat: read_volume_fat(r); break;
        case disk_phase::next_folder: take_next_folder(r); break;
        case disk_phase::folder_bytes: read_folder(r); break;
        case disk_phase::free_fat: read_free_fat(r); break;
        case disk_phase::free_clusters: search_free_clusters(r); break;
        case disk_phase::listed:
        case disk_phase::done: request = {0, 0}; return false;
        }
    }
}

void disk_give(disk_reader& reader, const unsigned char* bytes, std::uint32_t length)
{
    disk_reader& r = reader;
    if (!r.asked || r.given)
        return;
    const std::uint32_t taken = length < r.request.length ? length : r.request.length;
    if (taken > 0)
        std::memcpy(r.request_into, bytes, taken);
    r.given_length = taken;
    r.given = true;
}

void disk_start_free_space(disk_reader& reader)
{
    disk_reader& r = reader;
    if (r.phase != disk_phase::listed)
        return;
    std::sort(r.deleted_starts, r.deleted_starts + r.deleted_start_count,
              [](const disk_deleted_start& a, const disk_deleted_start& b) {
                  return a.volume != b.volume ? a.volume < b.volume : a.cluster < b.cluster;
              });
    r.free_total = 0;
    r.free_searched = 0;
    for (int v = 0; v < r.volume_count; ++v)
        if (r.volumes[v].fat_bits != 0)
            r.free_total += r.volumes[v].free_clusters;
    r.volume_at = 0;
    r.phase = disk_phase::free_fat;
}

void disk_free_space_progress(const disk_reader& reader, std::uint64_t& searched, std::uint64_t& total)
{
    searched = reader.free_searched;
    total = reader.free_total;
}

disk_summary disk_summary_of(const disk_reader& reader)
{
    return reader.summary;
}

const unsigned char* disk_unpacked_bytes(const disk_reader& reader, std::size_t& length)
{
    length = reader.image_disk ? reader.unpacked_length : 0;
    return reader.image_disk ? reader.unpacked : nullptr;
}

bool looks_like_disk_image(const unsigned char* bytes, std::size_t length)
{
    if (is_image_disk(bytes, length))
        return true;
    if (length < SECTOR_BYTES)
        return false;
    disk_volume volume{};
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    if (read_boot_sector(bytes, volume, words) == boot_sector_kind::fat)
        return true;
    if (looks_like_partition_table(bytes))
        return has_fat_partition(bytes);
    return read_boot_sector(bytes, volume, words) == boot_sector_kind::broken;
}
