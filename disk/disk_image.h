// Reading the files of a disk image: a FAT12, FAT16 or FAT32 volume, an MBR whose
// primary or extended partitions hold such volumes, or an ImageDisk (.IMD) floppy
// image, whose sectors it unpacks first. It lists the live files of every
// directory, the deleted entries (first byte 0xE5) with where their bytes likely
// still lie, and, on request, the cluster starts in free space that may hold a
// key macro table.
//
// The reader never reads by itself: it asks for byte ranges of the image, and
// whoever drives it (the page through Blob.slice, macrolist-check through its
// reads) hands it the bytes of each range in turn. So one image of any size is
// read a range at a time, never whole, and the same code serves every system.
//
//     disk_reader& reader = ...;               // one of static storage: it is large
//     disk_start(reader, image_size);
//     disk_request request;
//     while (disk_next(reader, request))       // false: all is listed
//         disk_give(reader, bytes_of(request), length_read);
//
// Every number read from the image is bounded before it is used: sizes, counts,
// cluster numbers, chains (which may loop, leave the volume or cross), partition
// tables (which may overlap, point past the end or chain in a loop). What cannot
// be read is a file of its own, with the reason in its detail, and the walk goes
// on; the work is linear in the image's metadata, and the memory is the fixed
// storage of disk_reader.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest path the reader gives, with its zero: a FAT path of 255-unit long
// names, 32 folders deep, in UTF-8, is cut to this and marked so.
constexpr std::size_t DISK_PATH_BYTES = 1024;
// The longest detail, with its zero.
constexpr std::size_t DISK_DETAIL_BYTES = 256;
// The most ranges a file's bytes lie in that the reader gives; a file in more
// pieces is said to be too fragmented, with no bytes.
constexpr int DISK_MOST_EXTENTS = 64;
// The most bytes one request asks for: the caller's buffer must hold this.
constexpr std::uint32_t DISK_REQUEST_MOST_BYTES = 4u * 1024 * 1024;

// How a file of an image was found.
enum class disk_found : std::uint8_t {
    directory,   // a live entry of a directory
    deleted,     // an entry marked deleted
    free_space,  // a cluster start in free space, no entry naming it
    metadata,    // no file: what of the image could not be read (a partition, a
                 // volume, a directory), its reason in the detail
};

// A range of bytes of the image.
struct disk_extent {
    std::uint64_t offset;
    std::uint32_t length;
};

// A file of the image, as the reader hands it over.
struct disk_file {
    // Its path inside the image, in UTF-8: "UTIL/KEYS.BIN", "partition 2/DOS/KEYS.BIN"
    // on an MBR disk, "UTIL/_EYS.BIN <deleted>", "UTIL/_EYS.BIN <deleted 2>" for a
    // second deleted entry of that name in its folder, "<free space>/cluster 1234".
    // A long (VFAT) name where the entry has one, else its 8.3 name. A deleted
    // entry's 8.3 name lost its first letter to the mark, and '_' stands for it;
    // its long name's pieces kept theirs, so a long name is given whole
    // ("UTIL/Keys of mine.bin <deleted>", its short_name "_EYSOF~1.BIN"). A
    // deleted folder's entries lie under its path ("_LDDIR <deleted>/KEYS.BIN"),
    // all of them found as deleted. A metadata row names what it is about: a
    // folder by its path, "partition 3", "<volume>" for the volume of an image
    // that is no MBR disk, "<image>" for the image itself (an ImageDisk file that
    // cannot be unpacked).
    char path[DISK_PATH_BYTES];
    // Its 8.3 name where path uses a long name, else "".
    char short_name[16];
    disk_found found;
    // The size its entry gives (for a free-space table, the table's own size).
    std::uint64_t size;
    // Where its bytes lie, in order; none when they cannot be had, and then
    // readable is false and detail says why.
    int extent_count;
    disk_extent extents[DISK_MOST_EXTENTS];
    bool readable;
    // How its bytes were found, in words: "" for a live file read from its chain
    // whole; for a deleted one, "from its first cluster 57, contiguous, for its
    // size; the FAT marks those clusters free: likely whole", or "... cluster 60
    // is in use by another file: likely overwritten" (and then no extents); the
    // reason a file or a part of the image cannot be read. Of an ImageDisk
    // image, a file whose bytes touch a sector the image had no data for says
    // so: "cylinder 1 head 0 sector 9 was missing in the image: its bytes are
    // zeros here".
    char detail[DISK_DETAIL_BYTES];
};

// What was found in an image, so far or in all.
struct disk_summary {
    bool is_image;            // a FAT volume, an MBR disk with one, or an ImageDisk image
    bool image_disk;          // an ImageDisk image, its sectors unpacked
    int volumes;              // FAT volumes read
    int fat_bits_seen;        // 12, 16, 32 or'ed as bit flags: 1 FAT12, 2 FAT16, 4 FAT32
    std::uint64_t files;      // live files
    std::uint64_t deleted;    // deleted entries listed
    std::uint64_t free_space; // free-space tables found
    std::uint64_t unreadable; // metadata rows and files with no bytes
};

// A range the reader asks for. The caller hands back the bytes from offset on,
// up to length of them: fewer where the image ends, none past it.
struct disk_request {
    std::uint64_t offset;
    std::uint32_t length;
};

// Called with each file as it is found; file is valid only during the call.
using disk_file_found = void (*)(const disk_file& file, void* context);

struct disk_reader;  // defined in disk_reader.h: large, of static storage

// Starts reading an image of image_size bytes; found is called with each file.
void disk_start(disk_reader& reader, std::uint64_t image_size, disk_file_found found, void* context);

// What to read next, in request; false when the listing is done (then the
// summary is final). Until the caller hands the bytes over with disk_give, it
// asks for the same range again.
bool disk_next(disk_reader& reader, disk_request& request);

// The bytes of the last request: length of them (fewer than asked where the
// image ended, or where a read failed: the reader then says so in a row).
void disk_give(disk_reader& reader, const unsigned char* bytes, std::uint32_t length);

// After the listing, searches the free clusters of every volume read for key
// macro tables: disk_next and disk_give go on, giving free_space files for the
// cluster starts, with a table's bytes of free clusters from there, whose bytes
// hold a table's heads (each a valid head, at least one defining a macro, not
// all of them empty, not every key's at one node) and whose chains from those
// heads end. The caller converts each one and keeps those that convert. No
// cluster a deleted file's bytes start at is given again.
void disk_start_free_space(disk_reader& reader);

// How far the free-space search has come: clusters searched and in all.
void disk_free_space_progress(const disk_reader& reader, std::uint64_t& searched, std::uint64_t& total);

// What was found so far.
disk_summary disk_summary_of(const disk_reader& reader);

// For an ImageDisk image: its sectors unpacked, in order (cylinder, head,
// sector), the image that every extent then points into; else null, 0.
const unsigned char* disk_unpacked_bytes(const disk_reader& reader, std::size_t& length);

// Whether the first bytes of a file (at least 512 of them, or the whole file when
// shorter) look like a disk image the reader knows: a FAT boot sector, an MBR
// with a partition of a FAT type, or an ImageDisk signature. A quick look, for
// deciding whether to open it; disk_summary_of says whether it holds a volume.
bool looks_like_disk_image(const unsigned char* bytes, std::size_t length);
