// A stand-in for the disk reader's storage, so that the page can be built and
// tested against disk/disk_image.h before the reader itself lands: it reads one
// FAT12, FAT16 or FAT32 volume at the start of an image, its live and deleted
// 8.3 entries and its free clusters; no MBR, no ImageDisk, no long names. The
// page's CMakeLists takes it only while no macrolist_disk target exists; it goes
// when the reader lands.
#pragma once

#include <cstdint>

#include "disk/disk_image.h"

struct disk_reader {
    static constexpr std::uint32_t FAT_BYTES = 16u * 1024 * 1024;
    static constexpr int MOST_FOLDERS = 1024;
    static constexpr int MOST_DELETED_NAMES = 512;
    static constexpr std::uint32_t MOST_CLUSTERS = FAT_BYTES / 4;

    struct folder {
        std::uint32_t cluster;  // 0: the fixed root folder of FAT12 and FAT16
        char path[DISK_PATH_BYTES];
    };

    std::uint64_t image_size;
    disk_file_found found;
    void* context;
    int phase;
    disk_request asked;
    disk_summary summary;

    int fat_bits;
    std::uint32_t cluster_bytes;
    std::uint64_t fat_at, root_at, data_at;
    std::uint32_t fat_bytes, fat_read, root_bytes, clusters, root_cluster;
    unsigned char fat[FAT_BYTES];

    folder folders[MOST_FOLDERS];
    int folder_count;
    folder current;
    std::uint32_t current_cluster, current_steps;
    char deleted_names[MOST_DELETED_NAMES][16];
    int deleted_counts[MOST_DELETED_NAMES];
    int deleted_name_count;

    unsigned char seen[MOST_CLUSTERS / 8];       // folder clusters walked
    unsigned char deleted_at[MOST_CLUSTERS / 8]; // clusters a deleted file starts at
    std::uint32_t free_next;
    std::uint64_t searched;
    disk_file file;
};
