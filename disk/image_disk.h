// ImageDisk (.IMD) floppy images: an ASCII header ended by 0x1A, then one record
// per track (its mode, cylinder, head, sector count and size, the numbers of its
// sectors, and each sector's data, whole or as one fill byte, or none), unpacked
// here into the sectors in order of cylinder, head and sector number.
#pragma once

#include <cstdint>

#include "text/bounded_text.h"

// A sector as its track record gives it.
struct disk_image_disk_sector {
    std::uint8_t cylinder;
    std::uint8_t head;
    std::uint8_t number;
    std::uint8_t size_code;        // its bytes: 128 << size_code
    std::uint8_t type;             // its data record's: 0 none, odd whole data, even one fill byte
    std::uint32_t data_at;         // of its data (or fill byte) in the file
    std::uint32_t order;           // of its record in the file
};

// A sector the image holds no data for (or none at all), filled with zeros.
struct disk_missing_sector {
    std::uint32_t offset;          // in the unpacked sectors
    std::uint32_t length;
    std::uint8_t cylinder;
    std::uint8_t head;
    std::uint8_t number;
};

struct image_disk_unpacking {
    const unsigned char* file;
    std::uint32_t file_length;
    disk_image_disk_sector* sectors;  // room for the sectors' records
    int sector_room;
    unsigned char* unpacked;          // room for the sectors' bytes
    std::uint32_t unpacked_room;
    disk_missing_sector* missing;     // room for the missing sectors
    int missing_room;
    // What the unpacking gives:
    std::uint32_t unpacked_length;
    int missing_count;                // those in missing; more are only counted
    int missing_total;
};

// Whether the bytes start with the ImageDisk signature.
bool is_image_disk(const unsigned char* bytes, std::uint64_t length);

// Unpacks the file's sectors; false, with the reason, when its records cannot be
// read or its sectors do not fit.
bool unpack_image_disk(image_disk_unpacking& unpacking, bounded_text& reason);
