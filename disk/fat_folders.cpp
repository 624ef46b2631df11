// The walk of a FAT volume: its boot sector and FAT read, then its folders one
// by one, their entries handed over as files (live and deleted) and their
// subfolders queued.

#include "disk/reader_steps.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "disk/fat_names.h"

// Queues a folder to walk, its path after those of the folders queued before.
static void queue_folder(disk_reader& r, std::uint32_t first_cluster, std::string_view path, bool deleted)
{
    // path_pool_used never passes the pool's size, so the subtraction cannot wrap. A folder that
    // finds no slot or no path room is named in a metadata row, and the walk goes on without it.
    if (r.pending_count == DISK_PENDING_FOLDERS || DISK_PATH_POOL_BYTES - r.path_pool_used < path.size()) {
        give_metadata(r, path, "too many folders wait to be walked: this one is not read");
        return;
    }
    std::memcpy(r.path_pool + r.path_pool_used, path.data(), path.size());
    // The path is kept as an offset and a length in the pool. Folders are taken back from the end
    // of pending, so the newest path is the last one in the pool and its room can be given back by
    // moving path_pool_used alone.
    r.pending[r.pending_count++] = {first_cluster, r.path_pool_used, static_cast<std::uint32_t>(path.size()), deleted};
    r.path_pool_used += static_cast<std::uint32_t>(path.size());
}

// Reports on the folder being read, under the path take_next_folder copied to folder_path. An
// empty path, which a volume's root may have, is shown as "<volume>".
static void give_folder_metadata(disk_reader& r, std::string_view prefix, std::string_view reason)
{
    char detail[DISK_DETAIL_BYTES];
    bounded_text words = text_in(detail);
    put(words, prefix);
    put(words, reason);
    const std::string_view path{r.folder_path, r.folder_path_length};
    give_metadata(r, path.empty() ? std::string_view{"<volume>"} : path, text_of(words));
}

// Plans the ranges of the folder's clusters: the FAT12/16 root region, a live
// folder's chain, or a deleted folder's first cluster and the free ones after it.
static void plan_folder(disk_reader& r, const disk_volume& v)
{
    // Everything read_folder_bytes counts with starts again here. A return below that leaves
    // run_count at 0 gives a folder of no bytes, for which list_folder hands nothing over.
    r.run_count = 0;
    r.run_at = 0;
    r.run_read = 0;
    r.folder_length = 0;
    const std::uint32_t first = r.folder.first_cluster;
    // list_folder queues a live subfolder only when its cluster lies inside the volume, so a live
    // 0 comes from the root queued by read_volume_fat. A deleted folder may carry any number, 0
    // included, and is tested further down.
    if (first == 0 && !r.folder.deleted) {
        r.runs[r.run_count++] = {v.root_offset, v.root_bytes};
        return;
    }
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    if (!r.folder.deleted) {
        // With want 0 the chain is followed to its end mark, claiming clusters on the way. After a
        // fault the ranges gathered before it stay in runs and are still read.
        const chain_end end = follow_chain(r, v, first, 0, r.runs, DISK_DIRECTORY_RUNS, r.run_count, words);
        if (end == chain_end::fault)
            give_folder_metadata(r, "the folder is read up to where ", text_of(words));
        // Cuts the ranges to what the directory buffer holds, 65536 entries of 32 bytes or
        // 2,097,152 bytes. read_folder_bytes appends without a bound of its own, so it relies on
        // this cut.
        std::uint64_t bytes = 0;
        for (int i = 0; i < r.run_count; ++i) {
            if (bytes + r.runs[i].length > DISK_DIRECTORY_BYTES) {
                r.runs[i].length = static_cast<std::uint32_t>(DISK_DIRECTORY_BYTES - bytes);
                r.run_count = i + 1;
                give_folder_metadata(r, "", "the folder holds more than 65536 entries: the rest are not read");
                break;
            }
            bytes += r.runs[i].length;
        }
        if (end == chain_end::no_room)
            give_folder_metadata(r, "", "the folder lies in too many pieces: the rest are not read");
        return;
    }
    // A deleted folder's clusters are free where they were not reused: its
    // first is read, and the free ones after it while its entries go on.
    if (!is_cluster(v, first)) {
        put(words, "the deleted folder's first cluster ");
        put_number(words, first);
        put(words, " lies outside the volume");
        give_folder_metadata(r, "", text_of(words));
        return;
    }
    // A nonzero FAT entry means the cluster was given out again or marked bad. The walked_deleted
    // bit keeps stale entries that point at one another, or back at a parent, from sending the
    // walk round without end.
    if (fat_entry(r, v, first) != 0 || bit_of(r.walked_deleted, first)) {
        put(words, "the deleted folder's first cluster ");
        put_number(words, first);
        put(words, fat_entry(r, v, first) != 0 ? " is in use by another file: likely overwritten"
                                               : " was walked already as another deleted folder's");
        give_folder_metadata(r, "", text_of(words));
        return;
    }
    // Only the first cluster is planned: the FAT keeps no chain for a deleted folder.
    // deleted_folder_goes_on adds the following clusters one at a time, once the entries read show
    // that there are more.
    set_bit(r.walked_deleted, first);
    add_cluster(v, first, r.runs, DISK_DIRECTORY_RUNS, r.run_count);
}

// Whether a deleted folder's entries go on past what was read of it into the
// cluster after, free and no other deleted folder's: then that cluster is
// planned as its next.
static bool deleted_folder_goes_on(disk_reader& r, const disk_volume& v)
{
    // A length that is no whole number of clusters means the image ended inside the folder, so
    // nothing after it is tried. The last test keeps one more cluster from overrunning directory.
    if (!r.folder.deleted || r.folder_length == 0 || r.folder_length % v.cluster_bytes != 0 ||
        r.folder_length + v.cluster_bytes > DISK_DIRECTORY_BYTES)
        return false;
    // An entry whose first byte is 0 ends a FAT folder, so finding one means the cluster after it
    // is not this folder's.
    for (std::uint32_t at = 0; at < r.folder_length; at += 32)
        if (r.directory[at] == 0x00)
            return false;
    // The clusters are taken to be contiguous. With first cluster 100, clusters of 4096 bytes and
    // 8192 bytes read, the next one tried is 102.
    const std::uint32_t next = r.folder.first_cluster + r.folder_length / v.cluster_bytes;
    if (!is_cluster(v, next) || fat_entry(r, v, next) != 0 || bit_of(r.walked_deleted, next))
        return false;
    set_bit(r.walked_deleted, next);
    // The finished range is replaced by the new one, while folder_length stays as it is, so the
    // next read lands in directory right behind the entries already there.
    r.runs[0] = {cluster_offset(v, next), v.cluster_bytes};
    r.run_count = 1;
    r.run_at = 0;
    r.run_read = 0;
    return true;
}

// Reads the folder's ranges into directory; true when all are read.
static bool read_folder_bytes(disk_reader& r)
{
    // The place reached is kept in run_at, run_read and folder_length, not in locals. When
    // read_range returns false none of them has moved, so the next call goes on with the same
    // piece.
    while (r.run_at < r.run_count) {
        const disk_extent run = r.runs[r.run_at];
        const std::uint32_t left = run.length - r.run_read;
        const std::uint32_t chunk = left < DISK_REQUEST_MOST_BYTES ? left : DISK_REQUEST_MOST_BYTES;
        std::uint32_t got = 0;
        if (!read_range(r, run.offset + r.run_read, chunk, r.directory + r.folder_length, got))
            return false;
        // Counted before the test for a short read, so that the entries in front of the image's
        // end are still listed.
        r.folder_length += got;
        if (got < chunk) {
            give_folder_metadata(r, "",
                                 "the image ends, or a read of it fails, inside the folder: the rest of it "
                                 "is not read");
            r.run_at = r.run_count;
            break;
        }
        r.run_read += chunk;
        if (r.run_read == run.length) {
            ++r.run_at;
            r.run_read = 0;
        }
    }
    return true;
}

// The number of a deleted name's "<deleted N>" in its folder: 1 for its first.
static std::uint32_t deleted_name_count(disk_reader& r, std::string_view name)
{
    // Each byte is mixed in by an exclusive or and a multiplication. The table holds the hash and
    // not the name, so two names count as the same when their hashes are equal.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    hash |= 1;  // 0 marks a free slot
    std::uint32_t slot = static_cast<std::uint32_t>(hash % DISK_NAME_SLOTS);
    // Linear probing, which ends at a free slot at the latest. One folder has at most 65536
    // entries and the table 131072 slots, so it is never more than half full.
    while (r.name_slots[slot].hash != 0 && r.name_slots[slot].hash != hash)
        slot = (slot + 1) % DISK_NAME_SLOTS;
    if (r.name_slots[slot].hash == 0) {
        r.name_slots[slot] = {hash, 0};
        // The slot is noted so that forget_deleted_names can find it again without going over the
        // table.
        r.name_slot_list[r.name_slots_used++] = slot;
    }
    return ++r.name_slots[slot].count;
}

// Empties only the slots the last folder used. Clearing all 131072 for each folder would cost far
// more than listing a small one.
static void forget_deleted_names(disk_reader& r)
{
    for (int i = 0; i < r.name_slots_used; ++i)
        r.name_slots[r.name_slot_list[i]] = {0, 0};
    r.name_slots_used = 0;
}

// The long name gathered from the pieces before an entry.
struct long_name {
    // Room for 20 pieces of 13 units, in reading order: the name's first unit is at index 0 once
    // all its pieces are in.
    std::uint16_t units[20 * 13];
    int length;        // units, when whole
    int expected;      // pieces still to come, of a live name
    int pieces;        // of a deleted name, gathered so far
    std::uint8_t checksum;
    bool live;
    bool whole;        // so far
};

// Takes one piece of a long name into name, which carries the state from entry to entry. On disk
// the pieces stand before the entry they name, the last piece of the name first, and each repeats
// the checksum of the short name.
static void gather_long_name_piece(long_name& name, const unsigned char* entry)
{
    std::uint16_t units[13];
    bool ended = false;
    const int count = long_name_piece(entry, units, ended);
    if (entry[0] == 0xE5) {
        // A deleted name's pieces lost their numbers: they stand in order, last
        // piece first, each but the first full. The first must hold the name's
        // end, or a piece before it may have been taken by a later entry.
        if (name.live || name.pieces == 0 || name.checksum != entry[13]) {
            // A live piece before this one, no piece at all or another checksum means that a new
            // name begins here, so what was gathered is dropped.
            name = {};
            name.checksum = entry[13];
            name.whole = ended;
        } else if (ended || name.pieces == 20) {
            // An end mark in a later piece shows that two names with the same checksum ran
            // together, and a 21st piece is more than a name can have. Neither result may be used.
            name.whole = false;
        }
        if (name.pieces < 20) {
            // Each further piece comes earlier in the name, so those gathered move up by 13 units
            // and it goes in front. Pieces of 4, 13 and 13 units give lengths of 4, 17 and 30.
            std::memmove(name.units + 13, name.units, sizeof(std::uint16_t) * 13 * static_cast<unsigned>(name.pieces));
            std::memcpy(name.units, units, sizeof units);
            name.length = name.pieces == 0 ? count : name.length + 13;
            ++name.pieces;
        }
        name.live = false;
        return;
    }
    const int ordinal = entry[0] & 0x1F;
    // Bit 0x40 marks the name's last piece, which comes first and whose ordinal tells how many
    // there are. Ordinal 3 with 4 units gives (3 - 1) * 13 + 4 = 30 units.
    if ((entry[0] & 0x40) != 0) {
        name = {};
        name.live = true;
        name.checksum = entry[13];
        name.whole = ordinal >= 1 && ordinal <= 20;
        name.expected = ordinal;
        name.length = (ordinal - 1) * 13 + count;
    } else if (!name.live || ordinal != name.expected || entry[13] != name.checksum || ended) {
        name.whole = false;
        return;
    }
    if (!name.whole)
        return;
    std::memcpy(name.units + (ordinal - 1) * 13, units, sizeof units);
    --name.expected;
}

// Whether the gathered long name is the entry's: whole, and of its checksum. A
// deleted entry's first byte is lost, so the checksum is tried with the long
// name's first letter in capitals, with '_', and, for a letter outside ASCII,
// with every OEM byte.
static bool long_name_fits(const long_name& name, const unsigned char* entry, bool deleted)
{
    // A live name must have had all its pieces down to number 1, and a deleted one at least one
    // piece. Live pieces fit only a live entry, and deleted pieces only a deleted one.
    if (!name.whole || name.length == 0 || (name.live ? name.expected != 0 : name.pieces == 0) || name.live == deleted)
        return false;
    if (!deleted)
        return short_name_checksum(entry) == name.checksum;
    unsigned char bytes[11];
    std::memcpy(bytes, entry, 11);
    // Leading dots and spaces are passed over, since a short name does not keep them: for
    // ".profile" the byte tried is 'P'. A name of nothing else falls back to '_'.
    int at = 0;
    while (at < name.length && (name.units[at] == '.' || name.units[at] == ' '))
        ++at;
    const unsigned letter = at < name.length ? name.units[at] : '_';
    const unsigned capital = letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter;
    const unsigned tries[2] = {capital < 0x80 ? capital : '_', '_'};
    for (const unsigned first : tries) {
        bytes[0] = static_cast<unsigned char>(first);
        if (short_name_checksum(bytes) == name.checksum)
            return true;
    }
    if (letter >= 0x80)
        for (unsigned first = 0x80; first <= 0xFF; ++first) {
            bytes[0] = static_cast<unsigned char>(first);
            if (short_name_checksum(bytes) == name.checksum)
                return true;
        }
    return false;
}

// Notes a cluster for the free-space search; once the list is full, further ones are dropped.
// volume_at is below DISK_MOST_VOLUMES (68), so it fits in 16 bits.
static void remember_deleted_start(disk_reader& r, std::uint32_t cluster)
{
    if (r.deleted_start_count < DISK_DELETED_STARTS)
        r.deleted_starts[r.deleted_start_count++] = {static_cast<std::uint16_t>(r.volume_at), cluster};
}

// Where a deleted file's bytes likely lie: from its first cluster, contiguous,
// for its size, whole where the FAT marks all those clusters free.
static void place_deleted_bytes(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint64_t size)
{
    bounded_text detail = text_in(r.file.detail);
    if (size == 0)
        return;
    if (!is_cluster(v, first)) {
        r.file.readable = false;
        put(detail, "its first cluster ");
        put_number(detail, first);
        put(detail, " lies outside the volume");
        return;
    }
    // Rounded up to whole clusters: 5000 bytes in clusters of 4096 need 2.
    const std::uint64_t clusters = (size + v.cluster_bytes - 1) / v.cluster_bytes;
    put(detail, "from its first cluster ");
    put_number(detail, first);
    put(detail, ", contiguous, for its size; ");
    // Clusters are numbered from 2. In a volume of 100 clusters, a file of 4 that starts at
    // cluster 100 gives 98 + 4 = 102, and is refused. This must come before the loop, which looks
    // up each cluster without testing its number.
    if (first - 2 + clusters > v.clusters) {
        r.file.readable = false;
        put(detail, "its size reaches past the volume's last cluster");
        return;
    }
    for (std::uint32_t c = first; c - first < clusters; ++c) {
        const std::uint32_t entry = fat_entry(r, v, c);
        if (entry != 0) {
            r.file.readable = false;
            put(detail, "cluster ");
            put_number(detail, c);
            put(detail, entry == bad_cluster_mark(v) ? " is marked bad: likely unreadable"
                                                     : " is in use by another file: likely overwritten");
            return;
        }
    }
    put(detail, "the FAT marks those clusters free: likely whole");
    // One range of the exact size, with the slack of the last cluster left out. The size comes
    // from a 32-bit field of the entry, so the cast loses nothing.
    r.file.extents[0] = {cluster_offset(v, first), static_cast<std::uint32_t>(size)};
    r.file.extent_count = 1;
    // Reached only by files whose bytes are given; a file judged overwritten or out of range
    // leaves its clusters to the free-space search.
    remember_deleted_start(r, first);
}

// Where a live file's bytes lie: its chain, for its size.
static void place_live_bytes(disk_reader& r, const disk_volume& v, std::uint32_t first, std::uint64_t size)
{
    bounded_text detail = text_in(r.file.detail);
    if (size == 0)
        return;
    if (first == 0) {
        r.file.readable = false;
        put(detail, "its entry gives no first cluster for its ");
        put_number(detail, static_cast<std::int64_t>(size));
        put(detail, " bytes");
        return;
    }
    const std::uint64_t clusters = (size + v.cluster_bytes - 1) / v.cluster_bytes;
    // Tested before the chain is followed, so an absurd size is refused without claiming any
    // cluster.
    if (clusters > v.clusters) {
        r.file.readable = false;
        put(detail, "its size is larger than the volume");
        return;
    }
    // size is not 0 here, so at least one cluster is wanted and the 0 that means "to its end" is
    // never passed. Clusters are claimed as they are met: of two files that share one, the file
    // listed first keeps it.
    const chain_end end = follow_chain(r, v, first, static_cast<std::uint32_t>(clusters), r.file.extents,
                                       DISK_MOST_EXTENTS, r.file.extent_count, detail);
    if (end != chain_end::whole) {
        r.file.readable = false;
        // The ranges found before the fault are dropped, so a live file is given whole or not at
        // all. follow_chain has put the words of a fault in detail already, but says nothing for
        // no_room.
        r.file.extent_count = 0;
        if (end == chain_end::no_room) {
            put(detail, "its bytes lie in more than ");
            put_number(detail, DISK_MOST_EXTENTS);
            put(detail, " pieces: too fragmented to be read");
        }
        return;
    }
    // The last cluster holds the end of the file and what follows it.
    disk_extent& last = r.file.extents[r.file.extent_count - 1];
    // For 5000 bytes in two clusters of 4096 this takes off 8192 - 5000 = 3192. Less than one
    // cluster is ever taken, so the last range keeps some bytes.
    last.length -= static_cast<std::uint32_t>(clusters * v.cluster_bytes - size);
}

// Ends a path that filled its room with "…", at the start of a character.
static void mark_cut_path(bounded_text& path)
{
    char* const room_end = path.start + DISK_PATH_BYTES - 1;
    // A path that fills its room exactly counts as cut too, since it cannot be told from one that
    // lost its end.
    if (path.at != path.end && path.end == room_end)
        return;
    // The mark takes three bytes in UTF-8. Stepping back over bytes of the form 10xxxxxx reaches
    // the start of a character, so none is left half written before the mark.
    char* at = path.at < room_end - 3 ? path.at : room_end - 3;
    while (at > path.start && (static_cast<unsigned char>(*at) & 0xC0) == 0x80)
        --at;
    path.at = at;
    path.end = room_end;
    put(path, "\xE2\x80\xA6");
}

// Tells the "." and ".." entries, names padded with spaces to 11 bytes. They point at the folder
// itself and its parent, so queueing them would lead the walk back to where it came from.
static bool is_dot_entry(const unsigned char* entry)
{
    return std::memcmp(entry, ".          ", 11) == 0 || std::memcmp(entry, "..         ", 11) == 0;
}

// Lists the entries of the folder read: files handed over, folders queued.
static void list_folder(disk_reader& r, const disk_volume& v)
{
    // The numbers of "<deleted N>" start again in each folder.
    forget_deleted_names(r);
    // A subfolder starts with its "." entry. A cluster the FAT marks free may have been reused and
    // freed since, and without this test a file's old bytes would be listed as entries.
    if (r.folder.deleted && r.run_count > 0 && r.folder_length >= 32 &&
        std::memcmp(r.directory, ".          ", 11) != 0) {
        char words[DISK_DETAIL_BYTES];
        bounded_text reason = text_in(words);
        put(reason, "the deleted folder's first cluster ");
        put_number(reason, r.folder.first_cluster);
        put(reason, " no longer starts with a folder's entries: likely overwritten");
        give_folder_metadata(r, "", text_of(reason));
        return;
    }
    long_name name{};
    const std::string_view folder_path{r.folder_path, r.folder_path_length};
    for (std::uint32_t at = 0; at + 32 <= r.folder_length; at += 32) {
        const unsigned char* entry = r.directory + at;
        if (entry[0] == 0x00)
            break;
        const unsigned attributes = entry[11];
        // Must come before the test of 0x08 below: a long name's piece has that bit set as well
        // and would be passed over as a volume label.
        if ((attributes & 0x3F) == 0x0F) {
            gather_long_name_piece(name, entry);
            continue;
        }
        const bool entry_deleted = entry[0] == 0xE5;
        const bool named_long = long_name_fits(name, entry, entry_deleted);
        const int long_length = named_long ? name.length : 0;
        // The name is used up by this entry, whether it fitted or not, and before the labels and
        // dot entries are left out; otherwise it could be given to the entry after. The units
        // themselves stay, and put_utf16 reads them below through long_length.
        name.length = 0;
        name.whole = false;
        name.pieces = 0;
        name.live = false;
        if ((attributes & 0x08) != 0 || is_dot_entry(entry))
            continue;
        // What lies in a deleted folder is deleted too, even where its own entry is not marked.
        // Only entries marked themselves get the "<deleted>" ending.
        const bool deleted = entry_deleted || r.folder.deleted;
        std::uint32_t first = u16_at(entry + 26);
        // The upper 16 bits of the cluster number are at offset 20 on FAT32 only; FAT12 and FAT16
        // numbers fit in the lower field.
        if (v.fat_bits == 32)
            first |= u16_at(entry + 20) << 16;
        const std::uint64_t size = u32_at(entry + 28);

        bounded_text path = begin_file(r, deleted ? disk_found::deleted : disk_found::directory);
        put(path, folder_path);
        if (!folder_path.empty())
            put(path, "/");
        const char* const name_start = path.at;
        if (named_long) {
            put_utf16(path, name.units, long_length);
            bounded_text short_name = text_in(r.file.short_name);
            put_short_name(short_name, entry, entry_deleted);
        } else {
            put_short_name(path, entry, entry_deleted);
        }
        if (entry_deleted) {
            // Counted by the name as it is shown, without the folder's path. Three deleted entries
            // of one name end in "<deleted>", "<deleted 2>" and "<deleted 3>", which keeps their
            // paths apart.
            const std::uint32_t count =
                deleted_name_count(r, {name_start, static_cast<std::size_t>(path.at - name_start)});
            put(path, " <deleted");
            if (count > 1) {
                put(path, " ");
                put_number(path, count);
            }
            put(path, ">");
        }
        mark_cut_path(path);
        if ((attributes & 0x10) != 0) {
            // The path leaves the file's room, which the next row takes.
            char folder[DISK_PATH_BYTES];
            std::memcpy(folder, r.file.path, sizeof folder);
            const std::string_view subfolder{folder, static_cast<std::size_t>(path.at - path.start)};
            // A deleted folder with such a cluster is queued all the same, and plan_folder reports
            // it.
            if (!deleted && !is_cluster(v, first)) {
                char words[DISK_DETAIL_BYTES];
                bounded_text reason = text_in(words);
                put(reason, "the folder's first cluster ");
                put_number(reason, first);
                put(reason, " lies outside the volume");
                give_metadata(r, subfolder, text_of(reason));
            } else {
                queue_folder(r, first, subfolder, deleted);
            }
            continue;
        }
        r.file.size = size;
        if (deleted)
            place_deleted_bytes(r, v, first, size);
        else
            place_live_bytes(r, v, first, size);
        // Files whose bytes cannot be given are handed over as well, with readable false and the
        // reason in detail.
        hand_over(r);
    }
}

// Moves on without asking whether a volume is left; read_volume_boot_sector finds that out and
// ends the listing.
static void next_volume(disk_reader& r)
{
    ++r.volume_at;
    r.phase = disk_phase::boot_sector;
}

// Decides whether the volume at volume_at can be walked. While its sector is awaited the phase
// stays, so the next step comes back here. A volume that cannot be read gets a metadata row and
// the walk moves to the next one.
void read_volume_boot_sector(disk_reader& r)
{
    if (r.volume_at == r.volume_count) {
        r.phase = disk_phase::listed;
        return;
    }
    disk_volume& v = r.volumes[r.volume_at];
    std::uint32_t got = 0;
    if (!read_range(r, v.offset, SECTOR_BYTES, r.sector, got))
        return;
    if (got < SECTOR_BYTES) {
        next_volume(r);
        return give_volume_metadata(r, v, "the image ends, or a read of it fails, before its boot sector");
    }
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    const boot_sector_kind kind = read_boot_sector(r.sector, v, words);
    if (kind == boot_sector_kind::none) {
        put(words, "a partition of a FAT type (0x");
        const char digits[] = "0123456789ABCDEF";
        put(words, {&digits[v.partition_type >> 4], 1});
        put(words, {&digits[v.partition_type & 0xF], 1});
        put(words, ") whose first sector is no FAT boot sector");
        next_volume(r);
        return give_volume_metadata(r, v, text_of(words));
    }
    if (kind == boot_sector_kind::broken) {
        // The boot sector's fields may have been partly filled in; 0 bits marks a volume that was
        // not walked.
        v.fat_bits = 0;
        next_volume(r);
        return give_volume_metadata(r, v, text_of(words));
    }
    // The FAT is read into a buffer of this size, and read_first_fat does not test the length
    // again.
    if (v.fat_bytes > DISK_FAT_BYTES) {
        v.fat_bits = 0;
        next_volume(r);
        put(words, "its FAT of ");
        put_number(words, v.fat_bytes);
        put(words, " bytes is larger than the ");
        put_number(words, DISK_FAT_BYTES);
        put(words, " read");
        return give_volume_metadata(r, v, text_of(words));
    }
    // The last cluster is number clusters + 1, so the offset of clusters + 2 is the first byte
    // after the volume.
    const std::uint64_t volume_end = cluster_offset(v, v.clusters + 2);
    if (v.partition != 0 && volume_end - v.offset > v.length) {
        put(words, "its boot sector gives it ");
        put_number(words, static_cast<std::int64_t>((volume_end - v.offset) / SECTOR_BYTES));
        put(words, " sectors, more than its partition's ");
        put_number(words, static_cast<std::int64_t>(v.length / SECTOR_BYTES));
        put(words, ": read as its boot sector gives");
        give_volume_metadata(r, v, text_of(words));
    }
    ++r.summary.volumes;
    // One bit for each width, so several volumes add up: a FAT12 and a FAT32 volume give 1 | 4 =
    // 5.
    r.summary.fat_bits_seen |= v.fat_bits == 12 ? 1 : v.fat_bits == 16 ? 2 : 4;
    r.fat_read = 0;
    r.fat_short = false;
    // The buffer is about to be overwritten, so it holds no volume's FAT until read_volume_fat has
    // all of it.
    r.fat_volume = -1;
    r.phase = disk_phase::fat;
}

// Once the whole FAT is in memory, makes the volume ready to walk: counts its free clusters,
// clears its bitmaps and queues its root as the first folder.
void read_volume_fat(disk_reader& r)
{
    disk_volume& v = r.volumes[r.volume_at];
    if (!read_first_fat(r, v))
        return;
    r.fat_volume = r.volume_at;
    if (r.fat_short)
        give_volume_metadata(r, v,
                             "the image ends, or a read of it fails, inside its FAT: the clusters past that "
                             "read as free");
    v.free_clusters = 0;
    // Goes over clusters 2 to clusters + 1. An entry past the end of the FAT reads as bad, and so
    // is not counted as free.
    for (std::uint32_t c = 2; c - 2 < v.clusters; ++c)
        v.free_clusters += fat_entry(r, v, c) == 0;
    // The bitmaps are indexed by the cluster number itself, hence the 2 added. For 100 clusters
    // the highest index is 101, and 109 / 8 gives 13 bytes, or 104 bits.
    const std::size_t bitmap_bytes = (std::size_t{v.clusters} + 2 + 7) / 8;
    std::memset(r.claimed, 0, bitmap_bytes);
    std::memset(r.walked_deleted, 0, bitmap_bytes);
    r.pending_count = 0;
    r.path_pool_used = 0;
    char path[32];
    bounded_text root = text_in(path);
    put_volume_path(root, v);
    // FAT32 keeps its root in a chain of clusters like any folder; for the others 0 tells
    // plan_folder to take the fixed root region.
    queue_folder(r, v.fat_bits == 32 ? v.root_cluster : 0, text_of(root), false);
    r.phase = disk_phase::next_folder;
}

// Takes the folder queued last, so a folder's subfolders are walked before the folders that were
// waiting already. This keeps pending and the path pool short, and both work as stacks.
void take_next_folder(disk_reader& r)
{
    const disk_volume& v = r.volumes[r.volume_at];
    if (r.pending_count == 0)
        return next_volume(r);
    r.folder = r.pending[--r.pending_count];
    // Copied out first, because the next line but one gives the path's room back and the folder's
    // own subfolders will be written over it.
    std::memcpy(r.folder_path, r.path_pool + r.folder.path_at, r.folder.path_length);
    r.folder_path_length = r.folder.path_length;
    r.path_pool_used = r.folder.path_at;
    plan_folder(r, v);
    r.phase = disk_phase::folder_bytes;
}

// Lists the folder only when all of it is in directory, since a long name and its entry may lie in
// different clusters. When a deleted folder gets one more cluster the phase stays, and the next
// step reads it.
void read_folder(disk_reader& r)
{
    if (!read_folder_bytes(r) || deleted_folder_goes_on(r, r.volumes[r.volume_at]))
        return;
    list_folder(r, r.volumes[r.volume_at]);
    r.phase = disk_phase::next_folder;
}
