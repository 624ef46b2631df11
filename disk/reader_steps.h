// What the parts of the disk reader share: reading ranges of the image, handing
// files over, the FAT and its chains, and the step of each phase, which runs
// until it needs bytes it asked for (and then returns, the request out) or its
// phase is done. For disk/ alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "disk/disk_reader.h"
#include "disk/little_endian.h"
#include "text/bounded_text.h"

constexpr std::uint32_t SECTOR_BYTES = 512;  // of an MBR disk, and of a boot sector's fields

// Whether the bytes of the range are in into, got of them (fewer where the image
// ends or a read failed); else the range is asked for, and false until the
// caller hands it over.
bool read_range(disk_reader& r, std::uint64_t offset, std::uint32_t length, unsigned char* into,
                std::uint32_t& got);

// Starts the file handed over next, and gives the room of its path.
bounded_text begin_file(disk_reader& r, disk_found found);
// Hands the file over, counted in the summary.
void hand_over(disk_reader& r);
// A row for what of the image could not be read: path names it, reason says why.
void give_metadata(disk_reader& r, std::string_view path, std::string_view reason);
// The path of a volume's root folder: "partition 2" on an MBR disk, else "".
void put_volume_path(bounded_text& text, const disk_volume& volume);
// A row for a volume or partition, with "<volume>" for the image's only one.
void give_volume_metadata(disk_reader& r, const disk_volume& volume, std::string_view reason);

// Partitions.
bool looks_like_partition_table(const unsigned char* sector);
bool has_fat_partition(const unsigned char* sector);
void read_primary_partitions(disk_reader& r);
void read_extended_chain(disk_reader& r);

// The FAT and its chains.
std::uint32_t fat_entry(const disk_reader& r, const disk_volume& v, std::uint32_t cluster);
std::uint32_t bad_cluster_mark(const disk_volume& v);
bool is_cluster(const disk_volume& v, std::uint32_t cluster);
bool bit_of(const unsigned char* bits, std::uint32_t index);
void set_bit(unsigned char* bits, std::uint32_t index);
// Reads the first copy of the volume's FAT; true when it is read.
bool read_first_fat(disk_reader& r, disk_volume& v);
// Adds the cluster to the ranges, joined to the last where it follows it; false
// when there is no room for another range.
bool add_cluster(const disk_volume& v, std::uint32_t cluster, disk_extent* ranges, int room, int& count);
enum class chain_end { whole, fault, no_room };
// Follows a live chain from first for want clusters (0: to its end), claiming
// each one, into the ranges; a fault is said in reason.
chain_end follow_chain(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint32_t want,
                       disk_extent* ranges, int room, int& count, bounded_text& reason);

// The walk of a volume.
void read_volume_boot_sector(disk_reader& r);
void read_volume_fat(disk_reader& r);
void take_next_folder(disk_reader& r);
void read_folder(disk_reader& r);

// The free-space search.
void sort_deleted_starts(disk_reader& r);
void read_free_fat(disk_reader& r);
void search_free_clusters(disk_reader& r);
