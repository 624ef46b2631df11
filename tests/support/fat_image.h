// Disk images built in memory for the tests of the disk reader: FAT12, FAT16 and
// FAT32 volumes with files, folders, long names and deleted entries, MBR disks
// around them, and ImageDisk files of their sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct fat_image {
    std::vector<unsigned char> bytes;
    int fat_bits = 0;
    std::uint32_t bytes_per_sector = 512;
    std::uint32_t cluster_bytes = 0;
    std::uint32_t clusters = 0;       // data clusters: 2 .. clusters + 1
    std::uint32_t fats = 2;
    std::uint64_t fat_offset = 0;     // of the first FAT copy
    std::uint32_t fat_bytes = 0;      // of one copy
    std::uint64_t root_offset = 0;    // of the FAT12/16 root region
    std::uint32_t root_entries = 0;
    std::uint32_t root_cluster = 0;   // of FAT32
    std::uint64_t data_offset = 0;
    std::uint32_t next_cluster = 2;   // where the next allocation starts
};

// A folder of the volume: 0 for the FAT12/16 root region, else its first cluster.
struct fat_folder {
    std::uint32_t first_cluster = 0;
};

// A formatted volume of total_sectors sectors of 512 bytes, of the FAT type
// given (the cluster count is made to fall in its range by the caller's sizes).
fat_image make_fat_volume(int fat_bits, std::uint32_t total_sectors, std::uint32_t sectors_per_cluster);

fat_folder root_folder(const fat_image& image);

std::uint32_t fat_entry_of(const fat_image& image, std::uint32_t cluster);
// Sets the entry in every FAT copy.
void set_fat_entry(fat_image& image, std::uint32_t cluster, std::uint32_t value);
std::uint32_t end_of_chain(const fat_image& image);
std::uint64_t cluster_offset_of(const fat_image& image, std::uint32_t cluster);

// Takes count clusters from next_cluster on, chained one after another.
std::uint32_t allocate_clusters(fat_image& image, std::uint32_t count);

// The 11 bytes of an 8.3 name: "KEYS.BIN" -> "KEYS    BIN".
std::string short_name_bytes(const std::string& name);

// Adds a file of the bytes, in contiguous clusters, with its long name when one
// is given; gives its first cluster. Its entry's 8.3 name is short_name.
std::uint32_t add_file(fat_image& image, fat_folder folder, const std::string& short_name,
                       const std::vector<unsigned char>& bytes, const std::string& long_name = "");
// Adds a folder of one cluster, with its "." and ".." entries.
fat_folder add_folder(fat_image& image, fat_folder parent, const std::string& short_name,
                      const std::string& long_name = "");
// Adds the 32 bytes of an entry to the folder as they are; gives its offset.
std::uint64_t add_raw_entry(fat_image& image, fat_folder folder, const unsigned char* entry);

// Where the entry of the 8.3 name lies in the folder.
std::uint64_t entry_offset(const fat_image& image, fat_folder folder, const std::string& short_name);
// Marks the entry and its long name's pieces deleted, and frees its chain.
void delete_entry(fat_image& image, fat_folder folder, const std::string& short_name);

struct mbr_entry {
    int slot;  // 0..3
    unsigned type;
    std::uint32_t start;  // in sectors
    std::uint32_t sectors;
};
// Writes a partition table (an MBR or an EBR) into the sector at sector_offset.
void write_partition_table(std::vector<unsigned char>& disk, std::uint64_t sector,
                           const std::vector<mbr_entry>& entries);
// Copies a volume into the disk at the sector.
void place_volume(std::vector<unsigned char>& disk, std::uint64_t sector, const fat_image& volume);

struct image_disk_options {
    int sectors_per_track = 9;
    int heads = 2;
    int size_code = 2;                         // 512-byte sectors
    bool compress = true;                      // a sector of one byte value as a fill byte
    bool interleave = false;                   // sector numbers in the order 1, 3, 5, ..., 2, 4, ...
    bool tracks_backwards = false;             // the track records from the last to the first
    std::vector<int> missing;                  // sectors (by index) recorded as unavailable
    std::vector<int> deleted_data;             // sectors recorded with the deleted-data mark
    bool maps = false;                         // with a cylinder map and a head map
    int left_out_track = -1;                   // a track with no record at all
};
// An ImageDisk file of the raw sectors.
std::vector<unsigned char> make_image_disk(const std::vector<unsigned char>& raw, const image_disk_options& options);
