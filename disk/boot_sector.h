// The boot sector of a FAT volume: the fields that decide where its FATs, its
// root folder and its clusters lie, and its FAT type by its count of clusters.
#pragma once

#include <cstdint>

#include "text/bounded_text.h"

// A FAT volume, as its boot sector gives it; offsets are in the image.
struct disk_volume {
    std::uint64_t offset;          // of its boot sector
    std::uint64_t length;          // of its partition, or of the image
    int partition;                 // its number on an MBR disk, else 0
    std::uint8_t partition_type;
    int fat_bits;                  // 12, 16 or 32; 0 while none was read
    std::uint32_t bytes_per_sector;
    std::uint32_t cluster_bytes;
    std::uint64_t fat_offset;      // of the first FAT copy
    std::uint32_t fat_bytes;       // of it that holds the clusters' entries
    std::uint64_t root_offset;     // of the FAT12/16 root region
    std::uint32_t root_bytes;
    std::uint32_t root_cluster;    // of FAT32
    std::uint64_t data_offset;     // of cluster 2
    std::uint32_t clusters;        // data clusters: 2 .. clusters + 1
    std::uint32_t free_clusters;
};

enum class boot_sector_kind {
    fat,     // a FAT volume, volume filled in
    broken,  // a boot sector whose fields cannot be a FAT volume's; reason says why
    none,    // nothing like a FAT boot sector
};

// Reads the first 512 bytes of a volume into volume (whose offset is set).
boot_sector_kind read_boot_sector(const unsigned char* sector, disk_volume& volume, bounded_text& reason);

// The first byte of a cluster in the image.
inline std::uint64_t cluster_offset(const disk_volume& volume, std::uint32_t cluster)
{
    return volume.data_offset + std::uint64_t{cluster - 2} * volume.cluster_bytes;
}
