/*
 * Builds FAT12, FAT16 and FAT32 volumes in memory, byte by byte, and wraps raw disk bytes in a
 * partition table or an ImageDisk file. make_fat_volume comes first: it fixes the sizes and
 * offsets in the fat_image that the other volume functions rely on. Files and folders then take
 * clusters from the image's next_cluster counter, which moves forward and is not put back by a
 * deletion, and store their 32-byte entries through add_raw_entry. Requests that do not fit the
 * volume end the program through builder_fault.
 */
#include "support/fat_image.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>

// A fixture the builder cannot make is a fault of the test that asks for it.
[[noreturn]] static void builder_fault(const std::string& what)
{
    // Aborting ends the whole test program, not just the current test, so callers need no error
    // path.
    std::fprintf(stderr, "fat_image: %s\n", what.c_str());
    std::abort();
}

// Stores the low byte first, as FAT and partition tables want it: 0x1234 becomes 34 12. The at()
// calls throw when the offset lies past the end, so a wrong offset does not write elsewhere.
static void put16(std::vector<unsigned char>& bytes, std::uint64_t at, std::uint32_t value)
{
    bytes.at(at) = static_cast<unsigned char>(value);
    bytes.at(at + 1) = static_cast<unsigned char>(value >> 8);
}

static void put32(std::vector<unsigned char>& bytes, std::uint64_t at, std::uint32_t value)
{
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

static std::uint32_t get16(const std::vector<unsigned char>& bytes, std::uint64_t at)
{
    return bytes.at(at) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8;
}

// The caller names the FAT width, but the cluster count decides it, so the sizes must be chosen to
// agree. For 2880 sectors, one per cluster, FAT12: the root takes 14 sectors, each FAT 10, and
// with two FATs the data starts at sector 35, leaving 2845 clusters.
fat_image make_fat_volume(int fat_bits, std::uint32_t total_sectors, std::uint32_t sectors_per_cluster)
{
    fat_image image;
    image.fat_bits = fat_bits;
    image.bytes.assign(std::size_t{total_sectors} * 512, 0);
    image.cluster_bytes = 512 * sectors_per_cluster;
    const std::uint32_t reserved = fat_bits == 32 ? 32 : 1;
    // FAT32 keeps its root in an ordinary cluster chain, so it has no fixed root region; elsewhere
    // 224 entries of 32 bytes fill exactly 14 sectors.
    image.root_entries = fat_bits == 32 ? 0 : 224;
    const std::uint32_t root_sectors = image.root_entries * 32 / 512;
    // FAT sectors enough for every cluster the rest could hold.
    const std::uint32_t rough_clusters = (total_sectors - reserved - root_sectors) / sectors_per_cluster + 2;
    // The rough count still includes the sectors the FATs will take, so it errs on the large side.
    // 2867 entries of 12 bits are 4300 bytes, rounded up to 9 sectors, plus one to spare.
    const std::uint32_t fat_sectors = (rough_clusters * static_cast<std::uint32_t>(fat_bits) / 8 + 511) / 512 + 1;
    const std::uint32_t first_data = reserved + image.fats * fat_sectors + root_sectors;
    image.clusters = (total_sectors - first_data) / sectors_per_cluster;
    // A reader tells the FAT width from the cluster count by these same limits, so a volume on the
    // wrong side of one would be read with the wrong entry size.
    const int bits = image.clusters < 4085 ? 12 : image.clusters < 65525 ? 16 : 32;
    if (bits != fat_bits)
        builder_fault("the sizes give FAT" + std::to_string(bits));
    image.fat_offset = std::uint64_t{reserved} * 512;
    image.fat_bytes = fat_sectors * 512;
    image.root_offset = image.fat_offset + std::uint64_t{image.fats} * image.fat_bytes;
    image.data_offset = std::uint64_t{first_data} * 512;

    std::vector<unsigned char>& b = image.bytes;
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(&b[3], "TESTFMT ", 8);
    put16(b, 11, 512);
    b[13] = static_cast<unsigned char>(sectors_per_cluster);
    put16(b, 14, reserved);
    b[16] = static_cast<unsigned char>(image.fats);
    put16(b, 17, image.root_entries);
    // The sector count goes in the 16-bit field if it fits, else in the 32-bit one. The field not
    // used stays 0 from the assign above, which tells a reader to look at the other.
    if (total_sectors < 65536 && fat_bits != 32)
        put16(b, 19, total_sectors);
    else
        put32(b, 32, total_sectors);
    b[21] = 0xF8;
    if (fat_bits == 32) {
        put32(b, 36, fat_sectors);
        // This must match what allocate_clusters hands out at the end, so next_cluster has to be 2
        // until then.
        image.root_cluster = 2;
        put32(b, 44, image.root_cluster);
        std::memcpy(&b[82], "FAT32   ", 8);
    } else {
        put16(b, 22, fat_sectors);
        std::memcpy(&b[54], fat_bits == 12 ? "FAT12   " : "FAT16   ", 8);
    }
    b[510] = 0x55;
    b[511] = 0xAA;
    // Entries 0 and 1 stand for no cluster. set_fat_entry cuts the values to the FAT's width, so
    // this one becomes 0xFF8 on FAT12 and 0xFFF8 on FAT16; its low byte repeats the media byte at
    // offset 21. The FAT offsets must be set by now.
    set_fat_entry(image, 0, 0x0FFFFFF8);
    set_fat_entry(image, 1, 0x0FFFFFFF);
    if (fat_bits == 32)
        allocate_clusters(image, 1);  // the root folder
    return image;
}

// Cluster 0 marks the fixed root region of FAT12 and FAT16; folder_slots and add_raw_entry test
// for it.
fat_folder root_folder(const fat_image& image)
{
    return {image.fat_bits == 32 ? image.root_cluster : 0};
}

std::uint32_t end_of_chain(const fat_image& image)
{
    return image.fat_bits == 12 ? 0xFFF : image.fat_bits == 16 ? 0xFFFF : 0x0FFFFFFF;
}

// Reads the first FAT copy. Two FAT12 entries share three bytes: cluster 2 is the low 12 bits of
// the pair at byte 3, cluster 3 the high 12 bits of the pair at byte 4. On FAT32 the top four bits
// are not part of the value.
std::uint32_t fat_entry_of(const fat_image& image, std::uint32_t cluster)
{
    const std::uint64_t fat = image.fat_offset;
    if (image.fat_bits == 12) {
        const std::uint32_t pair = get16(image.bytes, fat + cluster + cluster / 2);
        return cluster % 2 == 1 ? pair >> 4 : pair & 0xFFF;
    }
    if (image.fat_bits == 16)
        return get16(image.bytes, fat + 2 * cluster);
    return (get16(image.bytes, fat + 4 * cluster) | get16(image.bytes, fat + 4 * cluster + 2) << 16) & 0x0FFFFFFF;
}

// Keeps the FAT copies alike by writing to each of them.
void set_fat_entry(fat_image& image, std::uint32_t cluster, std::uint32_t value)
{
    for (std::uint32_t copy = 0; copy < image.fats; ++copy) {
        const std::uint64_t fat = image.fat_offset + std::uint64_t{copy} * image.fat_bytes;
        if (image.fat_bits == 12) {
            const std::uint64_t at = fat + cluster + cluster / 2;
            const std::uint32_t pair = get16(image.bytes, at);
            // The 16 bits written also hold four bits of the neighbouring entry, which must be
            // kept: the low four for an odd cluster, the high four for an even one.
            put16(image.bytes, at,
                  cluster % 2 == 1 ? (pair & 0x000F) | (value & 0xFFF) << 4 : (pair & 0xF000) | (value & 0xFFF));
        } else if (image.fat_bits == 16) {
            put16(image.bytes, fat + 2 * cluster, value & 0xFFFF);
        } else {
            put32(image.bytes, fat + 4 * cluster, value & 0x0FFFFFFF);
        }
    }
}

// The data region begins with cluster 2, so cluster 5 lies three clusters in. A number below 2
// would wrap around and give a far offset.
std::uint64_t cluster_offset_of(const fat_image& image, std::uint32_t cluster)
{
    return image.data_offset + std::uint64_t{cluster - 2} * image.cluster_bytes;
}

// Takes a run of adjacent clusters and chains them, the last one marked as the end. Callers rely
// on the run being adjacent to copy their data in one go. A count of 0 gives cluster 0, which is
// what an empty file's entry holds.
std::uint32_t allocate_clusters(fat_image& image, std::uint32_t count)
{
    const std::uint32_t first = image.next_cluster;
    if (count == 0)
        return 0;
    // The last valid cluster is clusters + 1. With 10 clusters, a run of 2 from cluster 10 takes
    // 10 and 11 and just fits.
    if (first + count - 2 > image.clusters)
        builder_fault("the volume is full");
    for (std::uint32_t i = 0; i < count; ++i)
        set_fat_entry(image, first + i, i + 1 == count ? end_of_chain(image) : first + i + 1);
    image.next_cluster += count;
    return first;
}

// Turns "A.TXT" into the 11 bytes of an entry: the base padded with spaces to 8, then the
// extension padded to 3, without the dot. The name is split at its first dot, longer parts are cut
// and the case is left as given.
std::string short_name_bytes(const std::string& name)
{
    std::string bytes(11, ' ');
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::copy(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(base.size(), 8)),
              bytes.begin());
    std::copy(extension.begin(),
              extension.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(extension.size(), 3)),
              bytes.begin() + 8);
    return bytes;
}

// The entries' offsets of the folder, in order: the root region, or its chain.
static std::vector<std::uint64_t> folder_slots(const fat_image& image, fat_folder folder)
{
    std::vector<std::uint64_t> slots;
    if (folder.first_cluster == 0) {
        for (std::uint32_t i = 0; i < image.root_entries; ++i)
            slots.push_back(image.root_offset + 32 * i);
        return slots;
    }
    for (std::uint32_t c = folder.first_cluster; c >= 2 && c - 2 < image.clusters;) {
        for (std::uint32_t i = 0; i < image.cluster_bytes / 32; ++i)
            slots.push_back(cluster_offset_of(image, c) + 32 * i);
        const std::uint32_t next = fat_entry_of(image, c);
        // Any of the top eight values ends a chain, 0xFF8 to 0xFFF on FAT12, so a test may write
        // another end mark than end_of_chain gives.
        if (next >= (end_of_chain(image) & ~7u))
            break;
        c = next;
    }
    return slots;
}

// Puts the 32 bytes in the first slot that starts with 0 and returns its offset in the image.
// Deleted slots start with 0xE5 and are passed over, so entries stay in the order they were added.
std::uint64_t add_raw_entry(fat_image& image, fat_folder folder, const unsigned char* entry)
{
    for (const std::uint64_t at : folder_slots(image, folder))
        if (image.bytes.at(at) == 0) {
            std::memcpy(&image.bytes[at], entry, 32);
            return at;
        }
    // The fixed root region has no chain to lengthen, unlike the folders below.
    if (folder.first_cluster == 0)
        builder_fault("the root folder is full");
    std::uint32_t last = folder.first_cluster;
    while (fat_entry_of(image, last) < (end_of_chain(image) & ~7u))
        last = fat_entry_of(image, last);
    // The new cluster is still all zeros, unless a test wrote there itself, so its other slots
    // count as free. allocate_clusters marks it as the end of the chain before the old last
    // cluster is made to point to it.
    const std::uint32_t added = allocate_clusters(image, 1);
    set_fat_entry(image, last, added);
    std::memcpy(&image.bytes[cluster_offset_of(image, added)], entry, 32);
    return cluster_offset_of(image, added);
}

// Rotates the 8-bit sum right by one bit, then adds the next byte: for "AB", 0x41 turns into 0xA0
// and gives 0xE2. It must be taken over the padded 11 bytes from short_name_bytes, not the dotted
// name.
static std::uint8_t checksum_of(const std::string& name)
{
    unsigned sum = 0;
    for (const char c : name)
        sum = (((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(c)) & 0xFF;
    return static_cast<std::uint8_t>(sum);
}

// UTF-8 (of the Basic Multilingual Plane) as UTF-16 units.
static std::vector<std::uint16_t> utf16_of(const std::string& text)
{
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            units.push_back(c);
            i += 1;
        } else if (c < 0xE0) {
            // The two bytes C3 A9 give 0xC0 | 0x29, the unit 0xE9. The following bytes are read
            // without a check, so the text must not end within a character.
            units.push_back(static_cast<std::uint16_t>((c & 0x1F) << 6 | (text[i + 1] & 0x3F)));
            i += 2;
        } else {
            units.push_back(static_cast<std::uint16_t>((c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 |
                                                       (text[i + 2] & 0x3F)));
            i += 3;
        }
    }
    return units;
}

// Stores the long name as pieces of 13 units, the last piece first. The caller must add the short
// entry right after, since the pieces belong to the entry that follows them.
static void add_long_name(fat_image& image, fat_folder folder, const std::string& long_name,
                          const std::string& short_name)
{
    std::vector<std::uint16_t> units = utf16_of(long_name);
    const std::size_t pieces = (units.size() + 12) / 13;
    // A name of 20 units takes 2 pieces: one 0 ends it and 0xFFFF fills the other 5 places. A name
    // that fills its pieces exactly gets no ending 0.
    if (units.size() % 13 != 0)
        units.push_back(0);
    units.resize(pieces * 13, 0xFFFF);
    // The units lie in three groups, around the attribute, type and checksum bytes at 11 to 13 and
    // the cluster field at 26.
    static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (std::size_t p = pieces; p >= 1; --p) {
        unsigned char entry[32] = {};
        // 0x40 marks the last piece of the name, which is stored first: two pieces are numbered
        // 0x42, then 0x01.
        entry[0] = static_cast<unsigned char>(p | (p == pieces ? 0x40 : 0));
        entry[11] = 0x0F;
        entry[13] = checksum_of(short_name);
        for (int i = 0; i < 13; ++i) {
            const std::uint16_t unit = units[(p - 1) * 13 + static_cast<std::size_t>(i)];
            entry[offsets[i]] = static_cast<unsigned char>(unit);
            entry[offsets[i] + 1] = static_cast<unsigned char>(unit >> 8);
        }
        add_raw_entry(image, folder, entry);
    }
}

// The name must be the padded 11 bytes. The first cluster is split, its high half at 20 and its
// low half at 26; times and dates stay 0.
static void fill_entry(unsigned char (&entry)[32], const std::string& short_name, unsigned attributes,
                       std::uint32_t first, std::uint32_t size)
{
    std::memset(entry, 0, 32);
    std::memcpy(entry, short_name.data(), 11);
    entry[11] = static_cast<unsigned char>(attributes);
    entry[20] = static_cast<unsigned char>(first >> 16);
    entry[21] = static_cast<unsigned char>(first >> 24);
    entry[26] = static_cast<unsigned char>(first);
    entry[27] = static_cast<unsigned char>(first >> 8);
    for (int i = 0; i < 4; ++i)
        entry[28 + i] = static_cast<unsigned char>(size >> (8 * i));
}

// Rounds the size up to whole clusters: 513 bytes in 512-byte clusters take 2. An empty file takes
// none and returns 0. The long name, if given, goes in before the short entry.
std::uint32_t add_file(fat_image& image, fat_folder folder, const std::string& short_name,
                       const std::vector<unsigned char>& bytes, const std::string& long_name)
{
    const auto count = static_cast<std::uint32_t>((bytes.size() + image.cluster_bytes - 1) / image.cluster_bytes);
    const std::uint32_t first = allocate_clusters(image, count);
    if (!bytes.empty())
        std::memcpy(&image.bytes[cluster_offset_of(image, first)], bytes.data(), bytes.size());
    const std::string name = short_name_bytes(short_name);
    if (!long_name.empty())
        add_long_name(image, folder, long_name, name);
    unsigned char entry[32];
    fill_entry(entry, name, 0x20, first, static_cast<std::uint32_t>(bytes.size()));
    add_raw_entry(image, folder, entry);
    return first;
}

// A new folder has one cluster, beginning with "." and ".."; add_raw_entry lengthens it when it is
// full. Both go in before anything is added, so they hold the first two slots.
fat_folder add_folder(fat_image& image, fat_folder parent, const std::string& short_name,
                      const std::string& long_name)
{
    const std::uint32_t first = allocate_clusters(image, 1);
    unsigned char entry[32];
    fill_entry(entry, ".          ", 0x10, first, 0);
    std::memcpy(&image.bytes[cluster_offset_of(image, first)], entry, 32);
    // ".." of a folder in the root gives cluster 0, on FAT32 too.
    const std::uint32_t parent_cluster =
        parent.first_cluster == root_folder(image).first_cluster ? 0 : parent.first_cluster;
    fill_entry(entry, "..         ", 0x10, parent_cluster, 0);
    std::memcpy(&image.bytes[cluster_offset_of(image, first) + 32], entry, 32);
    const std::string name = short_name_bytes(short_name);
    if (!long_name.empty())
        add_long_name(image, parent, long_name, name);
    fill_entry(entry, name, 0x10, first, 0);
    add_raw_entry(image, parent, entry);
    return {first};
}

std::uint64_t entry_offset(const fat_image& image, fat_folder folder, const std::string& short_name)
{
    const std::string name = short_name_bytes(short_name);
    // Attribute 0x0F means a piece of a long name, whose bytes are no short name. A deleted entry
    // does not match either, as its first byte was overwritten.
    for (const std::uint64_t at : folder_slots(image, folder))
        if (image.bytes.at(at + 11) != 0x0F && std::memcmp(&image.bytes[at], name.data(), 11) == 0)
            return at;
    builder_fault("no entry " + short_name);
}

// Deletes as a file system does: the entry and its long name are marked and the chain is set free,
// but the data, the size and the first cluster number stay for a test to find.
void delete_entry(fat_image& image, fat_folder folder, const std::string& short_name)
{
    const std::vector<std::uint64_t> slots = folder_slots(image, folder);
    const std::uint64_t at = entry_offset(image, folder, short_name);
    std::size_t index = static_cast<std::size_t>(std::find(slots.begin(), slots.end(), at) - slots.begin());
    std::uint32_t cluster = get16(image.bytes, at + 26) | get16(image.bytes, at + 20) << 16;
    image.bytes[at] = 0xE5;
    // Walks back over the long name's pieces, stopping at another file's short entry or at pieces
    // deleted earlier.
    while (index > 0 && image.bytes[slots[index - 1] + 11] == 0x0F && image.bytes[slots[index - 1]] != 0xE5)
        image.bytes[slots[--index]] = 0xE5;
    while (cluster >= 2 && cluster - 2 < image.clusters) {
        // The next cluster must be read before its link is cleared. An empty file has cluster 0
        // and skips the loop.
        const std::uint32_t next = fat_entry_of(image, cluster);
        set_fat_entry(image, cluster, 0);
        if (next >= (end_of_chain(image) & ~7u))
            break;
        cluster = next;
    }
}

void write_partition_table(std::vector<unsigned char>& disk, std::uint64_t sector,
                           const std::vector<mbr_entry>& entries)
{
    const std::uint64_t at = sector * 512;
    for (const mbr_entry& e : entries) {
        // Slots count from 0, 16 bytes each from byte 446, so slot 3 ends at 510, where the
        // signature begins. Bytes of an entry not set here, such as the boot flag, keep what the
        // disk held.
        const std::uint64_t entry = at + 0x1BE + 16 * static_cast<std::uint64_t>(e.slot);
        disk.at(entry + 4) = static_cast<unsigned char>(e.type);
        put32(disk, entry + 8, e.start);
        put32(disk, entry + 12, e.sectors);
    }
    disk.at(at + 510) = 0x55;
    disk.at(at + 511) = 0xAA;
}

// The disk must already be large enough to hold the volume from that sector on; the copy does not
// lengthen it.
void place_volume(std::vector<unsigned char>& disk, std::uint64_t sector, const fat_image& volume)
{
    std::copy(volume.bytes.begin(), volume.bytes.end(), disk.begin() + static_cast<std::ptrdiff_t>(sector * 512));
}

// Writes the raw bytes track by track as an ImageDisk file. Size code 2 gives 512-byte sectors; a
// last track that is not full is filled up with zeros.
std::vector<unsigned char> make_image_disk(const std::vector<unsigned char>& raw, const image_disk_options& o)
{
    const std::size_t sector_bytes = std::size_t{128} << o.size_code;
    const std::size_t track_bytes = sector_bytes * static_cast<std::size_t>(o.sectors_per_track);
    const std::size_t tracks = (raw.size() + track_bytes - 1) / track_bytes;
    std::vector<unsigned char> file;
    const std::string header = "IMD 1.18: 01/01/2000 00:00:00\r\nmade by the tests\r\n";
    file.insert(file.end(), header.begin(), header.end());
    file.push_back(0x1A);
    std::vector<std::size_t> order(tracks);
    for (std::size_t t = 0; t < tracks; ++t)
        order[t] = o.tracks_backwards ? tracks - 1 - t : t;
    for (const std::size_t track : order) {
        // This compares the track's own number, not its place in the file, so it works in either
        // order.
        if (static_cast<int>(track) == o.left_out_track)
            continue;
        // The heads of a cylinder follow one another: with 2 heads, track 5 is cylinder 2, head 1.
        const auto cylinder = static_cast<unsigned char>(track / static_cast<std::size_t>(o.heads));
        const auto head = static_cast<unsigned char>(track % static_cast<std::size_t>(o.heads));
        file.push_back(5);  // 250 kbps MFM
        file.push_back(cylinder);
        // The two top bits announce the cylinder and head maps that follow the sector numbers, so
        // they must be set exactly when the maps are written.
        file.push_back(static_cast<unsigned char>(head | (o.maps ? 0xC0 : 0)));
        file.push_back(static_cast<unsigned char>(o.sectors_per_track));
        file.push_back(static_cast<unsigned char>(o.size_code));
        std::vector<int> numbers;
        // Interleaved, the odd numbers come before the even ones: 9 sectors are stored as 1 3 5 7
        // 9 2 4 6 8.
        for (int s = 1; s <= o.sectors_per_track; s += o.interleave ? 2 : 1)
            numbers.push_back(s);
        for (int s = 2; o.interleave && s <= o.sectors_per_track; s += 2)
            numbers.push_back(s);
        for (const int n : numbers)
            file.push_back(static_cast<unsigned char>(n));
        if (o.maps) {
            file.insert(file.end(), numbers.size(), cylinder);
            file.insert(file.end(), numbers.size(), head);
        }
        for (const int n : numbers) {
            // The data is found by the sector's number, not its place in the track, so
            // interleaving does not change the content. With 9 sectors per track, number 3 of
            // track 2 is index 20, counted from 0 over the whole disk as in the missing and
            // deleted_data lists.
            const int index = static_cast<int>(track) * o.sectors_per_track + n - 1;
            const std::size_t at = static_cast<std::size_t>(index) * sector_bytes;
            std::vector<unsigned char> data(sector_bytes, 0);
            if (at < raw.size())
                std::copy(raw.begin() + static_cast<std::ptrdiff_t>(at),
                          raw.begin() + static_cast<std::ptrdiff_t>(std::min(raw.size(), at + sector_bytes)),
                          data.begin());
            if (std::find(o.missing.begin(), o.missing.end(), index) != o.missing.end()) {
                // A sector without data is this single 0 byte; its number stays in the track's
                // list.
                file.push_back(0);
                continue;
            }
            // Kinds 1 and 2 are plain and compressed data; adding 2 makes them 3 and 4, the same
            // with a deleted-data mark.
            const unsigned char mark =
                std::find(o.deleted_data.begin(), o.deleted_data.end(), index) != o.deleted_data.end() ? 2 : 0;
            const bool uniform = std::all_of(data.begin(), data.end(), [&](unsigned char b) { return b == data[0]; });
            if (o.compress && uniform) {
                file.push_back(static_cast<unsigned char>(2 + mark));
                file.push_back(data[0]);
            } else {
                file.push_back(static_cast<unsigned char>(1 + mark));
                file.insert(file.end(), data.begin(), data.end());
            }
        }
    }
    return file;
}
