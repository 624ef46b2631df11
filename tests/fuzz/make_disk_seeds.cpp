// Writes the disk image fuzzer's seed corpus into the directory given: a small
// FAT12 volume built here, with a table in a file, a folder with a long name and
// a deleted table, and a table in free space; the same volume as the one
// partition of an MBR disk; as an ImageDisk image; and with a chain that loops.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "example_table.h"
#include "support/fixture_table.h"

namespace {

using bytes = std::vector<unsigned char>;

constexpr int SECTOR = 512;
constexpr int SECTORS = 40;            // 1 boot, 2 FATs of 1, 1 of root, 36 data clusters
constexpr int FAT_AT = 1, ROOT_AT = 3, DATA_AT = 4;

void put16(bytes& image, std::size_t at, unsigned value)
{
    image[at] = static_cast<unsigned char>(value);
    image[at + 1] = static_cast<unsigned char>(value >> 8);
}

void put32(bytes& image, std::size_t at, std::uint32_t value)
{
    put16(image, at, value & 0xFFFF);
    put16(image, at + 2, value >> 16);
}

// Sets FAT12 entry n in both copies.
void set_fat(bytes& image, unsigned n, unsigned value)
{
    for (int copy = 0; copy < 2; ++copy) {
        const std::size_t at = static_cast<std::size_t>(FAT_AT + copy) * SECTOR + n * 3 / 2;
        const unsigned old = image[at] | image[at + 1] << 8;
        const unsigned now = n % 2 == 0 ? (old & 0xF000) | value : (old & 0x000F) | value << 4;
        put16(image, at, now);
    }
}

std::size_t cluster_at(unsigned cluster)
{
    return static_cast<std::size_t>(DATA_AT + cluster - 2) * SECTOR;
}

// A directory entry of the 11-byte name at entry slot of the folder at.
void put_entry(bytes& image, std::size_t folder, int slot, const char* name, unsigned char attributes,
               unsigned cluster, std::uint32_t size)
{
    const std::size_t at = folder + static_cast<std::size_t>(slot) * 32;
    for (int i = 0; i < 11; ++i)
        image[at + i] = static_cast<unsigned char>(name[i]);
    image[at + 11] = attributes;
    put16(image, at + 26, cluster);
    put32(image, at + 28, size);
}

// The one long-name entry, for a name of at most 13 characters, before the 8.3
// entry of short_name at slot + 1.
void put_long_name(bytes& image, std::size_t folder, int slot, const std::string& name, const char* short_name)
{
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + static_cast<unsigned char>(short_name[i]));
    const std::size_t at = folder + static_cast<std::size_t>(slot) * 32;
    static const int places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    image[at] = 0x41;
    for (int i = 0; i < 13; ++i) {
        const unsigned unit = i < static_cast<int>(name.size()) ? static_cast<unsigned char>(name[i])
                              : i == static_cast<int>(name.size()) ? 0 : 0xFFFF;
        put16(image, at + places[i], unit);
    }
    image[at + 11] = 0x0F;
    image[at + 13] = sum;
}

// The table's bytes at clusters from first on, chained in the FAT when chained.
unsigned put_table(bytes& image, unsigned first, const fixture_table& table, bool chained)
{
    const bytes file = file_image(table);
    const unsigned clusters = static_cast<unsigned>((file.size() + SECTOR - 1) / SECTOR);
    for (std::size_t i = 0; i < file.size(); ++i)
        image[cluster_at(first) + i] = file[i];
    if (chained)
        for (unsigned c = first; c < first + clusters; ++c)
            set_fat(image, c, c + 1 == first + clusters ? 0xFFF : c + 1);
    return first + clusters;
}

bytes fat12_volume()
{
    bytes image(static_cast<std::size_t>(SECTORS) * SECTOR, 0);
    const unsigned char jump[] = {0xEB, 0x3C, 0x90};
    for (int i = 0; i < 3; ++i)
        image[i] = jump[i];
    const char oem[] = "FIXTURE ";
    for (int i = 0; i < 8; ++i)
        image[3 + i] = static_cast<unsigned char>(oem[i]);
    put16(image, 11, SECTOR);
    image[13] = 1;          // sectors per cluster
    put16(image, 14, 1);    // reserved sectors
    image[16] = 2;          // FATs
    put16(image, 17, 16);   // root entries
    put16(image, 19, SECTORS);
    image[21] = 0xF8;
    put16(image, 22, 1);    // sectors per FAT
    put16(image, 24, 10);   // sectors per track, as the ImageDisk seed holds them
    put16(image, 26, 1);    // heads
    image[38] = 0x29;
    const char type[] = "FAT12   ";
    for (int i = 0; i < 8; ++i)
        image[54 + i] = static_cast<unsigned char>(type[i]);
    put16(image, 510, 0xAA55);
    set_fat(image, 0, 0xFF8);
    set_fat(image, 1, 0xFFF);

    fixture_table macro = empty_table();
    define_macro(macro, 59, text("dir") + keystroke(6));
    fixture_table secret = empty_table();
    define_macro(secret, 60, text("secret") + keystroke(6));
    const std::size_t root = static_cast<std::size_t>(ROOT_AT) * SECTOR;
    // KEYS.BIN at clusters 2-10, UTIL at 11, a deleted table at 12-20 (free in
    // the FAT), a table with no entry at 21-29.
    const unsigned after_keys = put_table(image, 2, example_table(), true);
    put_entry(image, root, 0, "KEYS    BIN", 0x20, 2, MACRO_FILE_BYTES);
    const unsigned util = after_keys;
    set_fat(image, util, 0xFFF);
    put_long_name(image, root, 1, "Utilities", "UTIL       ");
    put_entry(image, root, 2, "UTIL       ", 0x10, util, 0);
    const std::size_t folder = cluster_at(util);
    put_entry(image, folder, 0, ".          ", 0x10, util, 0);
    put_entry(image, folder, 1, "..         ", 0x10, 0, 0);
    const unsigned after_deleted = put_table(image, util + 1, secret, false);
    put_entry(image, folder, 2, "\xE5"
                                "EYS    BIN",
              0x20, util + 1, MACRO_FILE_BYTES);
    put_table(image, after_deleted, macro, false);
    return image;
}

// The volume as the one partition, of type FAT12, of an MBR disk, from sector 1.
bytes mbr_disk(const bytes& volume)
{
    bytes disk(SECTOR, 0);
    const std::size_t entry = 446;
    disk[entry + 4] = 0x01;
    put32(disk, entry + 8, 1);
    put32(disk, entry + 12, static_cast<std::uint32_t>(volume.size() / SECTOR));
    put16(disk, 510, 0xAA55);
    disk.insert(disk.end(), volume.begin(), volume.end());
    return disk;
}

// The volume as an ImageDisk image: 4 cylinders of one head, 10 sectors of 512
// bytes each, the sectors of one byte repeated stored compressed.
bytes image_disk(const bytes& volume)
{
    const std::string head = "IMD 1.18: 01/01/1990 00:00:00\r\nfixture\r\n\x1A";
    bytes out(head.begin(), head.end());
    for (int cylinder = 0; cylinder < SECTORS / 10; ++cylinder) {
        const unsigned char track[] = {5, static_cast<unsigned char>(cylinder), 0, 10, 2};
        out.insert(out.end(), track, track + 5);
        for (int s = 1; s <= 10; ++s)
            out.push_back(static_cast<unsigned char>(s));
        for (int s = 0; s < 10; ++s) {
            const std::size_t at = static_cast<std::size_t>(cylinder * 10 + s) * SECTOR;
            bool same = true;
            for (int i = 1; i < SECTOR; ++i)
                same = same && volume[at + i] == volume[at];
            if (same) {
                out.push_back(2);
                out.push_back(volume[at]);
            } else {
                out.push_back(1);
                out.insert(out.end(), volume.begin() + static_cast<long>(at),
                           volume.begin() + static_cast<long>(at + SECTOR));
            }
        }
    }
    return out;
}

bool write_seed(const std::string& dir, const char* name, const bytes& image)
{
    std::FILE* const out = std::fopen((dir + "/" + name).c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_disk_seeds DIR\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const bytes volume = fat12_volume();
    bytes looped = volume;
    set_fat(looped, 10, 2);  // KEYS.BIN's last cluster leads back to its first
    const bool written = write_seed(dir, "fat12", volume) && write_seed(dir, "mbr", mbr_disk(volume)) &&
                         write_seed(dir, "imagedisk", image_disk(volume)) && write_seed(dir, "loop", looped);
    if (!written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
