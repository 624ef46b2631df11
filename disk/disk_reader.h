// The storage of a reader of disk images: where it stands in its walk, and the
// fixed buffers it reads into. It is large (some 30 MiB), so a caller keeps one of
// static storage and hands it to every call of disk_image.h; nothing outside disk/
// reads its members.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/boot_sector.h"
#include "disk/disk_image.h"
#include "disk/image_disk.h"

// The largest ImageDisk file read, and the most bytes its sectors unpack to.
constexpr std::uint32_t DISK_IMAGE_DISK_FILE_BYTES = 4u * 1024 * 1024 + 256u * 1024;
constexpr std::uint32_t DISK_UNPACKED_BYTES = 4u * 1024 * 1024;
// The most sectors of an ImageDisk image (of 128 bytes, the smallest).
constexpr int DISK_IMAGE_DISK_SECTORS = DISK_UNPACKED_BYTES / 128;
// The most missing sectors of an ImageDisk image that files are told of.
constexpr int DISK_MISSING_SECTORS = 4096;
// The largest first FAT copy read, and the clusters its bitmaps cover.
constexpr std::uint32_t DISK_FAT_BYTES = 16u * 1024 * 1024;
constexpr std::uint32_t DISK_MOST_CLUSTERS = DISK_FAT_BYTES / 4;
// The most bytes of one directory: 65536 entries.
constexpr std::uint32_t DISK_DIRECTORY_BYTES = 65536u * 32;
// The most ranges a directory's clusters lie in.
constexpr int DISK_DIRECTORY_RUNS = 4096;
// The most volumes: four primary partitions and 64 logical ones.
constexpr int DISK_MOST_VOLUMES = 68;
constexpr int DISK_MOST_LOGICAL_PARTITIONS = 64;
// The folders waiting to be walked, and the room for their paths.
constexpr int DISK_PENDING_FOLDERS = 16384;
constexpr std::uint32_t DISK_PATH_POOL_BYTES = 1024u * 1024;
// The slots of the table of deleted names of one folder (for "<deleted 2>").
constexpr int DISK_NAME_SLOTS = 131072;
// The most deleted files whose bytes were given, whose first clusters the
// free-space search leaves out.
constexpr int DISK_DELETED_STARTS = 65536;

enum class disk_phase : std::uint8_t {
    first_sector,     // reading sector 0
    image_disk_file,  // reading an ImageDisk file whole
    extended_chain,   // reading the next EBR of the extended partition
    boot_sector,      // reading the boot sector of the next volume
    fat,              // reading the volume's first FAT copy
    next_folder,      // taking the next folder to walk
    folder_bytes,     // reading a folder's clusters
    listed,           // the listing is done
    free_fat,         // reading a volume's FAT again for the free-space search
    free_clusters,    // reading free clusters
    done,
};

// A folder waiting to be walked.
struct disk_pending_folder {
    std::uint32_t first_cluster;   // 0: the FAT12/16 root region
    std::uint32_t path_at;         // its path in path_pool
    std::uint32_t path_length;
    bool deleted;                  // a deleted folder, or one inside it
};

struct disk_name_slot {
    std::uint64_t hash;            // 0: free
    std::uint32_t count;
};

struct disk_deleted_start {
    std::uint16_t volume;
    std::uint32_t cluster;
};

struct disk_reader {
    // What was asked and what came back.
    disk_file_found found;
    void* context;
    std::uint64_t image_size;
    disk_phase phase;
    bool asked;                    // a request is out
    bool given;                    // its bytes came back
    disk_request request;
    unsigned char* request_into;
    std::uint32_t asked_length;    // before it was cut at the image's end
    std::uint32_t given_length;
    std::uint64_t requests;        // every request made, for the tests' bound

    // The image's own sources: an ImageDisk image is read whole and unpacked, and
    // then every read is served from its sectors.
    bool image_disk;
    std::uint32_t image_disk_file_length;
    std::uint32_t image_disk_read;
    std::uint32_t unpacked_length;
    int missing_sector_count;
    int missing_sector_total;
    disk_missing_sector missing_sectors[DISK_MISSING_SECTORS];

    // Partitions and volumes.
    bool mbr;
    std::uint64_t extended_start;  // in sectors
    std::uint64_t extended_sectors;
    std::uint64_t next_ebr;        // in sectors, relative to extended_start
    int extended_partition;        // its slot's number
    int logical_count;
    int ebr_count;                 // EBRs read, in ebrs_seen (relative to extended_start)
    std::uint64_t ebrs_seen[DISK_MOST_LOGICAL_PARTITIONS + 1];
    int volume_count;
    disk_volume volumes[DISK_MOST_VOLUMES];
    int volume_at;                 // the volume being read
    int fat_volume;                // the volume whose FAT fat holds, or -1
    std::uint32_t fat_read;
    bool fat_short;                // the image ended inside the FAT

    // The walk of the folders of the volume being read.
    int pending_count;
    disk_pending_folder pending[DISK_PENDING_FOLDERS];
    std::uint32_t path_pool_used;
    char path_pool[DISK_PATH_POOL_BYTES];
    disk_pending_folder folder;    // the folder being read
    char folder_path[DISK_PATH_BYTES];
    std::uint32_t folder_path_length;
    int run_count;
    int run_at;
    std::uint32_t run_read;
    disk_extent runs[DISK_DIRECTORY_RUNS];
    std::uint32_t folder_length;
    int name_slots_used;
    std::uint32_t name_slot_list[DISK_NAME_SLOTS];
    disk_name_slot name_slots[DISK_NAME_SLOTS];

    // The free-space search.
    int deleted_start_count;
    disk_deleted_start deleted_starts[DISK_DELETED_STARTS];
    std::uint32_t free_cluster_at; // the next cluster to look at
    std::uint64_t free_searched;
    std::uint64_t free_total;

    disk_summary summary;
    disk_file file;                // the file being handed over

    unsigned char sector[4096];
    // The ImageDisk file as read, and later the free clusters read.
    unsigned char work[DISK_IMAGE_DISK_FILE_BYTES];
    disk_image_disk_sector image_disk_sectors[DISK_IMAGE_DISK_SECTORS];
    unsigned char unpacked[DISK_UNPACKED_BYTES];
    unsigned char fat[DISK_FAT_BYTES];
    unsigned char claimed[DISK_MOST_CLUSTERS / 8];         // by live files and folders
    unsigned char walked_deleted[DISK_MOST_CLUSTERS / 8];  // by deleted folders walked
    unsigned char directory[DISK_DIRECTORY_BYTES];
};
