// The stand-in reader of disk/disk_reader.h: see there for what it reads.
#include <cstdio>
#include <cstring>

#include "disk/disk_image.h"
#include "disk/disk_reader.h"

namespace {

// disk_next makes the request that suits the phase, and disk_give takes its bytes and moves on.
// The order is BOOT, FAT, then ROOT for FAT12 and FAT16 alone, then FOLDER until no folder waits,
// then LISTED. There the reader rests until disk_start_free_space sets FREE, which ends in DONE. A
// boot sector that is refused, or a FAT cut short, leads straight to DONE.
enum phase : int { BOOT, FAT, ROOT, FOLDER, LISTED, FREE, DONE };

// The most a find in free space is given as its size; it gets less where the image ends sooner.
constexpr std::uint32_t TABLE_BYTES = 4608;

// Put together byte by byte, lowest first, so p needs no alignment and the machine's own byte
// order does not matter.
std::uint32_t u16(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0] | p[1] << 8);
}

std::uint32_t u32(const unsigned char* p)
{
    return u16(p) | u16(p + 2) << 16;
}

// Besides the jump and the 55 AA mark, this checks the fields take_boot_sector relies on: sector
// and cluster sizes that are not zero, as it divides by both. The test with spc - 1 lets powers of
// two through and nothing else.
bool boot_sector_holds(const unsigned char* b, std::size_t length)
{
    if (length < 512 || (b[0] != 0xEB && b[0] != 0xE9) || b[510] != 0x55 || b[511] != 0xAA)
        return false;
    const std::uint32_t bps = u16(b + 11), spc = b[13];
    return (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spc != 0 && (spc & (spc - 1)) == 0 &&
           u16(b + 14) != 0 && (b[16] == 1 || b[16] == 2);
}

// Cuts the text to fit and still ends it with a zero; room must be at least 1, or room - 1 wraps.
void copy_text(char* to, std::size_t room, const char* from)
{
    std::size_t n = std::strlen(from);
    if (n >= room)
        n = room - 1;
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// to must already hold text ended by a zero within its room, as the place to go on from is found
// by its length.
void append(char* to, std::size_t room, const char* more)
{
    const std::size_t at = std::strlen(to);
    copy_text(to + at, room - at, more);
}

// What the FAT holds for a cluster. An entry beyond the part read gives 0xFFFFFFFF, which suits
// every caller: it is not zero, so the cluster is not free; it counts as an end of chain; and it
// is no cluster of the volume.
std::uint32_t fat_entry(const disk_reader& r, std::uint32_t cluster)
{
    if (r.fat_bits == 12) {
        // An entry takes a byte and a half: cluster 2 starts at byte 3 and has the low 12 bits
        // there, cluster 3 starts at byte 4 and has the high 12.
        const std::uint32_t at = cluster + cluster / 2;
        if (at + 1 >= r.fat_read)
            return 0xFFFFFFFF;
        const std::uint32_t v = u16(r.fat + at);
        return cluster & 1 ? v >> 4 : v & 0xFFF;
    }
    const std::uint32_t width = r.fat_bits / 8;
    if ((cluster + 1) * width > r.fat_read)
        return 0xFFFFFFFF;
    // The top four bits of a FAT32 entry are reserved and no part of the cluster number.
    return r.fat_bits == 16 ? u16(r.fat + cluster * 2) : u32(r.fat + cluster * 4) & 0x0FFFFFFF;
}

bool end_of_chain(const disk_reader& r, std::uint32_t value)
{
    return value >= (r.fat_bits == 12 ? 0xFF8u : r.fat_bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
}

// Clusters are numbered from 2, so a volume of 100 has 2 to 101. The last test keeps the number
// within the seen and deleted_at bitmaps.
bool in_volume(const disk_reader& r, std::uint32_t cluster)
{
    return cluster >= 2 && cluster < r.clusters + 2 && cluster < disk_reader::MOST_CLUSTERS;
}

// cluster must be at least 2, or the subtraction wraps; callers test in_volume first or count up
// from 2. The product is made in 64 bits because a volume may pass 4 GB.
std::uint64_t cluster_at(const disk_reader& r, std::uint32_t cluster)
{
    return r.data_at + static_cast<std::uint64_t>(cluster - 2) * r.cluster_bytes;
}

bool bit(const unsigned char* bits, std::uint32_t n)
{
    return (bits[n / 8] >> (n % 8) & 1) != 0;
}

void set_bit(unsigned char* bits, std::uint32_t n)
{
    bits[n / 8] = static_cast<unsigned char>(bits[n / 8] | 1 << (n % 8));
}

// Old extents stay in the array; extent_count alone says how many are valid.
void clear_file(disk_file& f)
{
    f.path[0] = '\0';
    f.short_name[0] = '\0';
    f.found = disk_found::directory;
    f.size = 0;
    f.extent_count = 0;
    f.readable = true;
    f.detail[0] = '\0';
}

// Counts the file and passes it to the caller's function. A deleted file that cannot be read is
// counted twice, under deleted and under unreadable. The file is the reader's one shared record,
// filled anew for the next find, so the receiver must copy what it keeps.
void hand(disk_reader& r)
{
    disk_file& f = r.file;
    if (f.found == disk_found::directory)
        ++r.summary.files;
    else if (f.found == disk_found::deleted)
        ++r.summary.deleted;
    else if (f.found == disk_found::free_space)
        ++r.summary.free_space;
    if (!f.readable || f.found == disk_found::metadata)
        ++r.summary.unreadable;
    r.found(f, r.context);
}

// Reports a fault in the volume itself as a metadata find. It overwrites r.file, so it must not be
// called while another find is being filled in there.
void say_unreadable(disk_reader& r, const char* path, const char* why)
{
    clear_file(r.file);
    copy_text(r.file.path, DISK_PATH_BYTES, path);
    r.file.found = disk_found::metadata;
    r.file.readable = false;
    copy_text(r.file.detail, DISK_DETAIL_BYTES, why);
    hand(r);
}

// A piece that starts where the last one ends lengthens it: 2048 bytes at 8192 and 2048 at 10240
// become one extent of 4096. When the array is full the file is marked unreadable, which live_file
// checks after each call.
void add_extent(disk_file& f, std::uint64_t offset, std::uint32_t length)
{
    if (f.extent_count > 0) {
        disk_extent& last = f.extents[f.extent_count - 1];
        if (last.offset + last.length == offset) {
            last.length += length;
            return;
        }
    }
    if (f.extent_count == DISK_MOST_EXTENTS) {
        f.readable = false;
        return;
    }
    f.extents[f.extent_count++] = { offset, length };
}

// The entry's 8.3 name, "KEYS.BIN", with first in the place of its first byte.
void short_name_of(const unsigned char* e, char first, char* name)
{
    int n = 0;
    for (int i = 0; i < 8 && e[i] != ' '; ++i)
        name[n++] = i == 0 ? first : static_cast<char>(e[i]);
    if (e[8] != ' ') {
        name[n++] = '.';
        for (int i = 8; i < 11 && e[i] != ' '; ++i)
            name[n++] = static_cast<char>(e[i]);
    }
    name[n] = '\0';
}

// Follows the FAT chain from the entry's first cluster until the size is covered: 5000 bytes in
// clusters of 2048 give pieces of 2048, 2048 and 904. An empty file has no pieces, and its first
// cluster is not looked at.
void live_file(disk_reader& r, const unsigned char* e, const char* name)
{
    disk_file& f = r.file;
    clear_file(f);
    copy_text(f.path, DISK_PATH_BYTES, r.current.path);
    append(f.path, DISK_PATH_BYTES, name);
    f.size = u32(e + 28);
    // The high half of the cluster number counts on FAT32 alone.
    std::uint32_t cluster = u16(e + 26) | (r.fat_bits == 32 ? u16(e + 20) << 16 : 0);
    std::uint64_t left = f.size;
    for (std::uint32_t steps = 0; left > 0; ++steps) {
        // The count of steps ends a chain that runs in a circle, which in_volume alone would never
        // catch.
        if (!in_volume(r, cluster) || steps > r.clusters) {
            f.readable = false;
            copy_text(f.detail, DISK_DETAIL_BYTES, "its cluster chain ends before its size");
            break;
        }
        const std::uint32_t piece = left < r.cluster_bytes ? static_cast<std::uint32_t>(left) : r.cluster_bytes;
        add_extent(f, cluster_at(r, cluster), piece);
        if (!f.readable) {
            copy_text(f.detail, DISK_DETAIL_BYTES, "it lies in too many pieces");
            break;
        }
        left -= piece;
        cluster = fat_entry(r, cluster);
    }
    // Extents gathered before the fault are dropped, so that part of a file is not taken for the
    // whole.
    if (!f.readable)
        f.extent_count = 0;
    hand(r);
}

// Deleting a file clears its chain in the FAT, so its clusters are assumed to follow one another
// from the first. The FAT is then asked whether all of them are still free.
void deleted_file(disk_reader& r, const unsigned char* e)
{
    disk_file& f = r.file;
    clear_file(f);
    f.found = disk_found::deleted;
    char name[16];
    // Deletion overwrote the name's first byte, so "KEYS.BIN" comes back as "_EYS.BIN".
    short_name_of(e, '_', name);
    int count = 1;
    int i = 0;
    // Names that differed in their first letter alone now look the same, so repeats within a
    // folder are numbered: the second becomes "_EYS.BIN <deleted 2>".
    for (; i < r.deleted_name_count; ++i) {
        if (std::strcmp(r.deleted_names[i], name) == 0) {
            count = ++r.deleted_counts[i];
            break;
        }
    }
    // Once the table is full a new name is not remembered, and its repeats go without a number.
    if (i == r.deleted_name_count && i < disk_reader::MOST_DELETED_NAMES) {
        copy_text(r.deleted_names[i], 16, name);
        r.deleted_counts[i] = 1;
        ++r.deleted_name_count;
    }
    copy_text(f.path, DISK_PATH_BYTES, r.current.path);
    append(f.path, DISK_PATH_BYTES, name);
    append(f.path, DISK_PATH_BYTES, " <deleted");
    if (count > 1) {
        char number[16];
        int n = 0;
        char digits[12];
        // The digits come out lowest first, 12 as '2' then '1', and are turned round below.
        for (int c = count; c > 0; c /= 10)
            digits[n++] = static_cast<char>('0' + c % 10);
        number[0] = ' ';
        for (int k = 0; k < n; ++k)
            number[1 + k] = digits[n - 1 - k];
        number[1 + n] = '\0';
        append(f.path, DISK_PATH_BYTES, number);
    }
    append(f.path, DISK_PATH_BYTES, ">");
    f.size = u32(e + 28);
    const std::uint32_t first = u16(e + 26) | (r.fat_bits == 32 ? u16(e + 20) << 16 : 0);
    // Rounded up: 5000 bytes in clusters of 2048 take 3.
    const std::uint64_t count_of_clusters = (f.size + r.cluster_bytes - 1) / r.cluster_bytes;
    if (f.size > 0 && (!in_volume(r, first) || count_of_clusters > r.clusters)) {
        f.readable = false;
        copy_text(f.detail, DISK_DETAIL_BYTES, "its first cluster is outside the volume");
        hand(r);
        return;
    }
    char detail[DISK_DETAIL_BYTES];
    // 0 can stand for none, as the clusters tested below start at 2 or higher.
    std::uint32_t in_use = 0;
    for (std::uint32_t c = 0; c < count_of_clusters; ++c) {
        if (!in_volume(r, first + c) || fat_entry(r, first + c) != 0) {
            in_use = first + c;
            break;
        }
    }
    // Noted so that the free-space search does not report the same bytes a second time.
    if (f.size > 0)
        set_bit(r.deleted_at, first);
    std::snprintf(detail, sizeof detail, "from its first cluster %u, contiguous, for its size; ",
                  static_cast<unsigned>(first));
    copy_text(f.detail, DISK_DETAIL_BYTES, detail);
    if (in_use != 0) {
        std::snprintf(detail, sizeof detail, "cluster %u is in use by another file: likely overwritten",
                      static_cast<unsigned>(in_use));
        append(f.detail, DISK_DETAIL_BYTES, detail);
        // No extents are given then, but the file is still handed over with its name and the
        // reason.
        f.readable = false;
    } else {
        append(f.detail, DISK_DETAIL_BYTES, "the FAT marks those clusters free: likely whole");
        std::uint64_t left = f.size;
        for (std::uint32_t c = first; left > 0; ++c) {
            const std::uint32_t piece = left < r.cluster_bytes ? static_cast<std::uint32_t>(left) : r.cluster_bytes;
            add_extent(f, cluster_at(r, c), piece);
            left -= piece;
        }
    }
    hand(r);
}

// The entries of a folder's bytes; false at its end.
bool take_entries(disk_reader& r, const unsigned char* bytes, std::uint32_t length)
{
    for (std::uint32_t at = 0; at + 32 <= length; at += 32) {
        const unsigned char* e = bytes + at;
        // A first byte of zero means that no entry follows, so the rest of the folder's chain need
        // not be read.
        if (e[0] == 0)
            return false;
        const unsigned char attributes = e[11];
        if ((attributes & 0x0F) == 0x0F || (attributes & 0x08) != 0)
            continue;  // a long name's piece, a volume label
        // A deleted folder is passed over, and the files it held are not looked for.
        if (e[0] == 0xE5) {
            if ((attributes & 0x10) == 0)
                deleted_file(r, e);
            continue;
        }
        char name[16];
        // E5 as a first byte marks deletion, so a name that really begins with E5 is stored with
        // 05 instead.
        short_name_of(e, static_cast<char>(e[0] == 0x05 ? 0xE5 : e[0]), name);
        // Without this, "." would be reported as a folder walked already.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if ((attributes & 0x10) != 0) {
            const std::uint32_t cluster = u16(e + 26) | (r.fat_bits == 32 ? u16(e + 20) << 16 : 0);
            // A folder is marked when it is put in the list, not when it is read, so two entries
            // for the same cluster cannot both queue it and a tree that loops back on itself ends.
            if (!in_volume(r, cluster) || bit(r.seen, cluster)) {
                char path[DISK_PATH_BYTES];
                copy_text(path, sizeof path, r.current.path);
                append(path, sizeof path, name);
                say_unreadable(r, path, "the folder's first cluster is outside the volume or walked already");
            } else if (r.folder_count == disk_reader::MOST_FOLDERS) {
                say_unreadable(r, r.current.path, "too many folders to walk");
            } else {
                set_bit(r.seen, cluster);
                disk_reader::folder& next = r.folders[r.folder_count++];
                next.cluster = cluster;
                copy_text(next.path, DISK_PATH_BYTES, r.current.path);
                append(next.path, DISK_PATH_BYTES, name);
                append(next.path, DISK_PATH_BYTES, "/");
            }
            continue;
        }
        live_file(r, e, name);
    }
    return true;
}

// Starts the next folder waiting, or ends the listing.
void next_folder(disk_reader& r)
{
    if (r.folder_count == 0) {
        r.phase = LISTED;
        return;
    }
    // The folder found last is walked first. It is copied out because its place in the list is
    // free from now on, and its own subfolders may be written there.
    r.current = r.folders[--r.folder_count];
    r.current_cluster = r.current.cluster;
    r.current_steps = 0;
    // Deleted names are numbered within one folder, so the count starts afresh.
    r.deleted_name_count = 0;
    r.phase = FOLDER;
}

void take_boot_sector(disk_reader& r, const unsigned char* b, std::uint32_t length)
{
    // Set first, so that every early return below ends the reading; the last line alone moves on
    // to the FAT.
    r.phase = DONE;
    if (!boot_sector_holds(b, length))
        return;
    const std::uint32_t bps = u16(b + 11), spc = b[13], reserved = u16(b + 14), fats = b[16];
    const std::uint32_t root_entries = u16(b + 17);
    // A 16-bit field of zero means that the 32-bit one holds the number; the FAT's size below
    // works the same way.
    const std::uint32_t total = u16(b + 19) != 0 ? u16(b + 19) : u32(b + 32);
    const std::uint32_t fat_sectors = u16(b + 22) != 0 ? u16(b + 22) : u32(b + 36);
    const std::uint32_t root_sectors = (root_entries * 32 + bps - 1) / bps;
    // With 1 reserved sector, 2 FATs of 9 and 224 root entries in 512-byte sectors, the root takes
    // 14 sectors and the data starts at sector 33.
    const std::uint64_t data_sector = reserved + static_cast<std::uint64_t>(fats) * fat_sectors + root_sectors;
    r.summary.is_image = true;
    if (fat_sectors == 0 || data_sector >= total) {
        say_unreadable(r, "", "the boot sector gives no room for the FAT and the data");
        return;
    }
    r.clusters = static_cast<std::uint32_t>((total - data_sector) / spc);
    // The number of clusters alone decides the kind of FAT: 2880 sectors less 33, at one a
    // cluster, are 2847, so FAT12.
    r.fat_bits = r.clusters < 4085 ? 12 : r.clusters < 65525 ? 16 : 32;
    r.cluster_bytes = bps * spc;
    r.fat_at = static_cast<std::uint64_t>(reserved) * bps;
    const std::uint64_t fat_bytes = static_cast<std::uint64_t>(fat_sectors) * bps;
    // The part of the FAT that covers the clusters, two reserved entries included: 2849 entries of
    // 12 bits come to 4273 bytes, and 1 more for the half byte lost in rounding. What lies beyond
    // it in the FAT is not read.
    const std::uint64_t needed = (static_cast<std::uint64_t>(r.clusters) + 2) * r.fat_bits / 8 + 1;
    // Keeps the FAT within r.fat, and the cluster numbers within the two bitmaps.
    if (needed > disk_reader::FAT_BYTES || r.clusters + 2 > disk_reader::MOST_CLUSTERS) {
        say_unreadable(r, "", "the volume has more clusters than the page reads");
        return;
    }
    r.fat_bytes = static_cast<std::uint32_t>(fat_bytes < needed ? fat_bytes : needed);
    r.root_at = r.fat_at + static_cast<std::uint64_t>(fats) * fat_bytes;
    r.root_bytes = root_sectors * bps;
    r.data_at = data_sector * bps;
    r.root_cluster = r.fat_bits == 32 ? u32(b + 44) : 0;
    r.fat_read = 0;
    r.summary.volumes = 1;
    // One bit for each width: 1, 2 and 4.
    r.summary.fat_bits_seen = r.fat_bits == 12 ? 1 : r.fat_bits == 16 ? 2 : 4;
    r.phase = FAT;
}

// Whether the bytes at a cluster start hold a table's heads, one at least
// defining a macro, not all of them zero.
bool heads_hold(const unsigned char* b)
{
    // A cluster of zeros would pass the range test, as 0 is a valid head, so it is ruled out by
    // itself. One with nothing but 1025 and -1 defines no macro and is refused too.
    bool defines = false, all_zero = true;
    for (int k = 0; k < 256; ++k) {
        const auto head = static_cast<std::int16_t>(u16(b + 2 * k));
        if (head != 1025 && head != -1 && (head < 0 || head >= 1024))
            return false;
        defines = defines || (head >= 0 && head < 1024);
        all_zero = all_zero && head == 0;
    }
    return defines && !all_zero;
}

// Free in the FAT, and not the start of a deleted file that was reported already.
bool free_and_new(const disk_reader& r, std::uint32_t cluster)
{
    return fat_entry(r, cluster) == 0 && !bit(r.deleted_at, cluster);
}

}  // namespace

// The FAT and the folder list keep their old bytes; fat_read and folder_count bound what is read
// of them, and both are set before use.
void disk_start(disk_reader& r, std::uint64_t image_size, disk_file_found found, void* context)
{
    r.image_size = image_size;
    r.found = found;
    r.context = context;
    r.phase = BOOT;
    r.summary = {};
    r.folder_count = 0;
    r.fat_bits = 0;
    r.clusters = 0;
    std::memset(r.seen, 0, sizeof r.seen);
    std::memset(r.deleted_at, 0, sizeof r.deleted_at);
    r.searched = 0;
}

// Without a disk_give in between, it gives the same range again. False means that nothing is
// wanted now, which is also the answer in LISTED, where the free-space search can still be
// started.
bool disk_next(disk_reader& r, disk_request& request)
{
    switch (r.phase) {
    case BOOT:
        r.asked = { 0, 512 };
        break;
    case FAT: {
        const std::uint32_t left = r.fat_bytes - r.fat_read;
        r.asked = { r.fat_at + r.fat_read, left < DISK_REQUEST_MOST_BYTES ? left : DISK_REQUEST_MOST_BYTES };
        break;
    }
    case ROOT:
        r.asked = { r.root_at, r.root_bytes };
        break;
    case FOLDER:
        r.asked = { cluster_at(r, r.current_cluster), r.cluster_bytes };
        break;
    case FREE: {
        // Clusters in use are passed without reading them, so a full volume costs few requests.
        while (r.free_next < r.clusters + 2 && !free_and_new(r, r.free_next))
            ++r.free_next;
        r.searched = r.free_next - 2;
        if (r.free_next >= r.clusters + 2) {
            r.phase = DONE;
            return false;
        }
        // The range runs on from the first free cluster and may take in some that are in use;
        // disk_give tests each one again.
        const std::uint32_t most = DISK_REQUEST_MOST_BYTES / r.cluster_bytes;
        const std::uint32_t left = r.clusters + 2 - r.free_next;
        r.asked = { cluster_at(r, r.free_next), (left < most ? left : most) * r.cluster_bytes };
        break;
    }
    default:
        return false;
    }
    request = r.asked;
    return true;
}

// bytes must answer the last request and be no longer than it, as the FAT is copied in without a
// further check. A shorter answer means that the image ended.
void disk_give(disk_reader& r, const unsigned char* bytes, std::uint32_t length)
{
    switch (r.phase) {
    case BOOT:
        take_boot_sector(r, bytes, length);
        break;
    case FAT:
        std::memcpy(r.fat + r.fat_read, bytes, length);
        r.fat_read += length;
        if (length < r.asked.length) {
            say_unreadable(r, "", "the image ends inside its FAT");
            r.phase = DONE;
        } else if (r.fat_read == r.fat_bytes) {
            // On FAT32 the root is a chain of clusters like any folder, so it is queued as one,
            // with an empty path. It is marked as seen, so that an entry pointing back to it is
            // not walked.
            if (r.fat_bits == 32) {
                r.folders[0].cluster = r.root_cluster;
                r.folders[0].path[0] = '\0';
                r.folder_count = 1;
                if (in_volume(r, r.root_cluster))
                    set_bit(r.seen, r.root_cluster);
                next_folder(r);
            } else {
                r.current.path[0] = '\0';
                r.deleted_name_count = 0;
                r.phase = ROOT;
            }
        }
        break;
    case ROOT:
        // The fixed root comes as one range and has no chain to follow, so whether its end was met
        // does not matter.
        take_entries(r, bytes, length);
        next_folder(r);
        break;
    case FOLDER: {
        // The entries are taken before the length is tested, so those in a piece cut short are
        // still reported.
        const bool more = take_entries(r, bytes, length) && length == r.asked.length;
        const std::uint32_t next = fat_entry(r, r.current_cluster);
        // The count of steps ends a folder whose chain runs in a circle.
        if (!more || end_of_chain(r, next) || ++r.current_steps > r.clusters) {
            next_folder(r);
        } else if (!in_volume(r, next)) {
            say_unreadable(r, r.current.path, "the folder's cluster chain leaves the volume");
            next_folder(r);
        } else {
            r.current_cluster = next;
        }
        break;
    }
    case FREE:
        // The test of the heads reads 512 bytes, so a last cluster with fewer is left out.
        for (std::uint32_t at = 0; at + 512 <= length; at += r.cluster_bytes) {
            const std::uint32_t cluster = r.free_next + at / r.cluster_bytes;
            if (!free_and_new(r, cluster) || !heads_hold(bytes + at))
                continue;
            clear_file(r.file);
            std::snprintf(r.file.path, DISK_PATH_BYTES, "<free space>/cluster %u", static_cast<unsigned>(cluster));
            r.file.found = disk_found::free_space;
            const std::uint64_t offset = cluster_at(r, cluster);
            // A table that starts near the image's end gets what is left: with 3000 bytes after
            // its offset, its size is 3000 and not 4608.
            const std::uint64_t room = r.image_size > offset ? r.image_size - offset : 0;
            r.file.size = room < TABLE_BYTES ? room : TABLE_BYTES;
            r.file.extent_count = 1;
            r.file.extents[0] = { offset, static_cast<std::uint32_t>(r.file.size) };
            hand(r);
        }
        // Goes on by at least one cluster even when no bytes came, so the search cannot stand
        // still.
        r.free_next += length >= r.cluster_bytes ? length / r.cluster_bytes : 1;
        // The image ended here, so the search is moved past the last cluster and the next
        // disk_next sets DONE.
        if (length < r.asked.length)
            r.free_next = r.clusters + 2;
        break;
    default:
        break;
    }
}

// Taken in LISTED alone: by then the FAT is loaded and the deleted files have marked their first
// clusters, and the search needs both.
void disk_start_free_space(disk_reader& r)
{
    if (r.phase != LISTED)
        return;
    r.phase = FREE;
    r.free_next = 2;
    r.searched = 0;
}

void disk_free_space_progress(const disk_reader& r, std::uint64_t& searched, std::uint64_t& total)
{
    total = r.clusters;
    // In DONE the whole volume counts as searched, even where the image ended early, so that
    // progress reaches its total.
    searched = r.phase == DONE ? r.clusters : r.searched;
}

disk_summary disk_summary_of(const disk_reader& r)
{
    return r.summary;
}

// This reader unpacks nothing: its extents are offsets into the image itself.
const unsigned char* disk_unpacked_bytes(const disk_reader&, std::size_t& length)
{
    length = 0;
    return nullptr;
}

// The same test that take_boot_sector begins with, so an image refused here would also be refused
// there.
bool looks_like_disk_image(const unsigned char* bytes, std::size_t length)
{
    return boot_sector_holds(bytes, length);
}
