/*
 * Decides whether a sector of 512 bytes starts a FAT volume, and turns its fields into the byte
 * offsets and sizes by which the volume is read. read_boot_sector tests the fields before it
 * calculates with them, and a refusal goes through broken, which words the reason and gives the
 * kind to return. The offsets are built on volume.offset, which the caller must have set.
 */
#include "disk/boot_sector.h"

#include "disk/little_endian.h"

// A jump to the boot code, as every FAT boot sector starts, and the signature at
// its end. A DOS 1.x floppy has neither (nor the fields after them), and is not read.
static bool looks_like_boot_sector(const unsigned char* sector)
{
    // The signature alone would not do, since a partition table's sector ends in the same two
    // bytes.
    return (sector[0] == 0xEB || sector[0] == 0xE9) && sector[510] == 0x55 && sector[511] == 0xAA;
}

static boot_sector_kind broken(bounded_text& reason, const char* what, std::int64_t number,
                               const char* after)
{
    put(reason, what);
    put_number(reason, number);
    put(reason, after);
    return boot_sector_kind::broken;
}

boot_sector_kind read_boot_sector(const unsigned char* sector, disk_volume& volume, bounded_text& reason)
{
    if (!looks_like_boot_sector(sector))
        return boot_sector_kind::none;
    const std::uint32_t bytes_per_sector = u16_at(sector + 11);
    const std::uint32_t sectors_per_cluster = sector[13];
    const std::uint32_t reserved = u16_at(sector + 14);
    const std::uint32_t fats = sector[16];
    const std::uint32_t root_entries = u16_at(sector + 17);
    // This size and the next each have two fields: the 16-bit one counts unless it is 0, and then
    // the 32-bit one does.
    const std::uint32_t total = u16_at(sector + 19) != 0 ? u16_at(sector + 19) : u32_at(sector + 32);
    const std::uint32_t fat_sectors = u16_at(sector + 22) != 0 ? u16_at(sector + 22) : u32_at(sector + 36);

    if (bytes_per_sector != 512 && bytes_per_sector != 1024 && bytes_per_sector != 2048 &&
        bytes_per_sector != 4096)
        return broken(reason, "its boot sector gives ", bytes_per_sector,
                      " bytes per sector (not 512, 1024, 2048 or 4096)");
    // A power of two has a single bit set, so 8 & 7 is 0 while 6 & 5 is 4. Zero would pass that
    // test and is refused by itself.
    if (sectors_per_cluster == 0 || sectors_per_cluster > 128 ||
        (sectors_per_cluster & (sectors_per_cluster - 1)) != 0)
        return broken(reason, "its boot sector gives ", sectors_per_cluster,
                      " sectors per cluster (not a power of two from 1 to 128)");
    if (reserved == 0)
        return broken(reason, "its boot sector gives ", 0, " reserved sectors (its own is one)");
    if (fats == 0 || fats > 4)
        return broken(reason, "its boot sector gives ", fats, " FATs (not 1 to 4)");
    if (fat_sectors == 0)
        return broken(reason, "its boot sector gives a FAT of ", 0, " sectors");
    if (total == 0)
        return broken(reason, "its boot sector gives a volume of ", 0, " sectors");

    // Rounded up to whole sectors, in 64 bits so that no product wraps. A floppy with 224 root
    // entries, 1 reserved sector and 2 FATs of 9 has 14 root sectors, and its data starts at
    // sector 33.
    const std::uint64_t root_sectors = (std::uint64_t{root_entries} * 32 + bytes_per_sector - 1) / bytes_per_sector;
    const std::uint64_t first_data = reserved + std::uint64_t{fats} * fat_sectors + root_sectors;
    // Tested before the subtraction below, which would wrap.
    if (first_data >= total)
        return broken(reason, "its FATs and root folder fill all of its ", total, " sectors");
    std::uint64_t clusters = (total - first_data) / sectors_per_cluster;
    if (clusters == 0)
        return broken(reason, "its boot sector leaves room for ", 0, " clusters");
    // The type follows from the count before it is lowered below: 4084 clusters are FAT12, 4085
    // FAT16, 65525 FAT32.
    const int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    // Entries 0 and 1 of the FAT are no clusters'; a FAT too small for the count
    // of clusters covers only the clusters it has entries for.
    const std::uint64_t entries = std::uint64_t{fat_sectors} * bytes_per_sector * 8 / static_cast<unsigned>(bits);
    if (entries < 3)
        return broken(reason, "its FAT of ", fat_sectors, " sectors holds no cluster's entry");
    // A FAT12 of one 512-byte sector has 341 entries, so at most 339 clusters count.
    if (clusters + 2 > entries)
        clusters = entries - 2;
    // Keeps the highest cluster number, clusters + 1, below FAT32's mark for a bad cluster,
    // 0x0FFFFFF7.
    if (bits == 32 && clusters > 0x0FFFFFF5)
        clusters = 0x0FFFFFF5;
    if (bits != 32 && root_entries == 0)
        return broken(reason, "its boot sector gives a FAT", bits, " volume no root folder");

    volume.bytes_per_sector = bytes_per_sector;
    volume.cluster_bytes = bytes_per_sector * sectors_per_cluster;
    volume.fat_bits = bits;
    volume.fat_offset = volume.offset + std::uint64_t{reserved} * bytes_per_sector;
    // Rounded up to a whole byte: 2847 clusters need 2849 entries of 12 bits, which is 4274 bytes.
    volume.fat_bytes = static_cast<std::uint32_t>(((clusters + 2) * static_cast<unsigned>(bits) + 7) / 8);
    volume.root_offset = volume.offset + (reserved + std::uint64_t{fats} * fat_sectors) * bytes_per_sector;
    volume.root_bytes = bits == 32 ? 0 : root_entries * 32;
    // A FAT32 cluster number has 28 bits; the top four are reserved.
    volume.root_cluster = bits == 32 ? u32_at(sector + 44) & 0x0FFFFFFF : 0;
    volume.data_offset = volume.offset + first_data * bytes_per_sector;
    volume.clusters = static_cast<std::uint32_t>(clusters);
    // This test comes after volume is filled in, so only the returned kind tells whether its
    // fields may be used.
    if (bits == 32 && (volume.root_cluster < 2 || volume.root_cluster > volume.clusters + 1))
        return broken(reason, "its root folder's cluster ", volume.root_cluster, " lies outside the volume");
    return boot_sector_kind::fat;
}
