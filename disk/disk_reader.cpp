/*
 * Runs the reading of a disk image as a state machine that never waits: r.phase chooses a step,
 * and a step that needs bytes calls read_range, which notes the request and returns false.
 * disk_next passes the request to the caller, disk_give copies the answer in, and the next
 * disk_next runs the same step again from its start, where the same read_range call now succeeds.
 * A step must therefore keep its progress in the reader, not in locals. Rows are built in the one
 * r.file, from begin_file to hand_over.
 */
#include "disk/disk_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "disk/boot_sector.h"
#include "disk/image_disk.h"
#include "disk/reader_steps.h"
#include "macro/macro_file.h"

static_assert(DISK_REQUEST_MOST_BYTES <= DISK_IMAGE_DISK_FILE_BYTES);
static_assert(MACRO_FILE_BYTES <= DISK_REQUEST_MOST_BYTES);

// ---- Reading ranges ------------------------------------------------------------

// Whether the bytes of the range are in into, got of them (fewer where the image
// ends); else the range is asked for, and false until the caller hands it over.
// Past the image's end, and from an ImageDisk image's unpacked sectors, a range
// is served at once.
bool read_range(disk_reader& r, std::uint64_t offset, std::uint32_t length, unsigned char* into,
                std::uint32_t& got)
{
    // The answer is matched by offset, destination and the length before it was cut. With 512
    // bytes asked for at 768 of a 1000-byte image, the request is for 232, but the repeated call
    // says 512 again. A step that came back with other arguments would not get its bytes.
    if (r.asked && r.given && r.request.offset == offset && r.asked_length == length && r.request_into == into) {
        // Taking the answer uses it up: the same range asked for later is read anew.
        r.asked = false;
        r.given = false;
        got = r.given_length;
        return true;
    }
    // Comes before the subtraction, which would wrap. The result is true with got 0, so callers
    // must look at got and not only at the return value.
    if (offset >= r.image_size) {
        got = 0;
        return true;
    }
    const std::uint64_t left = r.image_size - offset;
    const std::uint32_t cut = left < length ? static_cast<std::uint32_t>(left) : length;
    // image_size is the unpacked length by now, so cut keeps the copy inside the unpacked sectors.
    if (r.image_disk) {
        std::memcpy(into, r.unpacked + offset, cut);
        got = cut;
        return true;
    }
    // There is room for one request at a time; asked without given is the state in which disk_next
    // hands it out.
    r.asked = true;
    r.given = false;
    r.request = {offset, cut};
    r.asked_length = length;
    r.request_into = into;
    ++r.requests;
    return false;
}

// ---- Handing files over ---------------------------------------------------------

bounded_text begin_file(disk_reader& r, disk_found found)
{
    // r.file is used again for each row, so what the last one left is cleared here. The path is
    // the caller's to write, through the text returned, and readable stays true unless a step
    // turns it off.
    r.file.found = found;
    r.file.short_name[0] = '\0';
    r.file.size = 0;
    r.file.extent_count = 0;
    r.file.readable = true;
    r.file.detail[0] = '\0';
    return text_in(r.file.path);
}

// Adds to the detail of a file whose bytes touch a sector an ImageDisk image had
// no data for which one it was.
static void note_missing_sectors(disk_reader& r)
{
    for (int e = 0; e < r.file.extent_count; ++e) {
        const disk_extent extent = r.file.extents[e];
        for (int m = 0; m < r.missing_sector_count; ++m) {
            const disk_missing_sector& missing = r.missing_sectors[m];
            // Both ranges exclude their end: a sector from 1536 to 2048 touches an extent from
            // 1024 to 2048, but one that starts at 2048 does not.
            if (missing.offset < extent.offset + extent.length && extent.offset < missing.offset + missing.length) {
                // Starts behind the words already in the detail, so that they are kept, and leaves
                // the buffer's last byte out of the room for text.
                bounded_text detail{r.file.detail, r.file.detail + std::strlen(r.file.detail),
                                    r.file.detail + DISK_DETAIL_BYTES - 1};
                if (detail.at != detail.start)
                    put(detail, "; ");
                put(detail, "cylinder ");
                put_number(detail, missing.cylinder);
                put(detail, " head ");
                put_number(detail, missing.head);
                put(detail, " sector ");
                put_number(detail, missing.number);
                put(detail, " was missing in the image: its bytes are zeros here");
                // One sector is named per file, the first match in the order of its extents,
                // however many are missing.
                return;
            }
        }
    }
}

// The order matters: the checks may turn readable off or add to the detail, and both the counts
// and the callback must see the result.
void hand_over(disk_reader& r)
{
    for (int e = 0; r.file.readable && e < r.file.extent_count; ++e) {
        const disk_extent extent = r.file.extents[e];
        // An extent may end exactly at the image's end. In an image of 1474560 bytes, 1024 bytes
        // from 1474048 would end at 1475072 and make the whole file unreadable, not just that
        // extent.
        if (extent.offset + extent.length > r.image_size) {
            r.file.readable = false;
            r.file.extent_count = 0;
            bounded_text detail = text_in(r.file.detail);
            put(detail, "its bytes reach past the image's end at byte ");
            put_number(detail, static_cast<std::int64_t>(r.image_size));
            put(detail, " (the image is cut short)");
        }
    }
    if (r.file.readable && r.image_disk)
        note_missing_sectors(r);
    switch (r.file.found) {
    case disk_found::directory: ++r.summary.files; break;
    case disk_found::deleted: ++r.summary.deleted; break;
    case disk_found::free_space: ++r.summary.free_space; break;
    case disk_found::metadata: break;
    }
    // A file without bytes is counted here as well as under its own kind; a metadata row is
    // counted only here.
    if (!r.file.readable || r.file.found == disk_found::metadata)
        ++r.summary.unreadable;
    if (r.found != nullptr)
        r.found(r.file, r.context);
}

// A row for what of the image could not be read: path names it, reason says why.
void give_metadata(disk_reader& r, std::string_view path, std::string_view reason)
{
    // path and reason must not point into r.file, because it is cleared and written before reason
    // is copied.
    bounded_text text = begin_file(r, disk_found::metadata);
    put(text, path);
    r.file.readable = false;
    bounded_text detail = text_in(r.file.detail);
    put(detail, reason);
    hand_over(r);
}

// The path of a volume's root folder: "partition 2" on an MBR disk, else "".
void put_volume_path(bounded_text& text, const disk_volume& volume)
{
    // Partition 0 stands for a volume that is the whole image, and adds nothing.
    if (volume.partition != 0) {
        put(text, "partition ");
        put_number(text, volume.partition);
    }
}

// A row for a volume or partition, with "<volume>" for the image's only one.
void give_volume_metadata(disk_reader& r, const disk_volume& volume, std::string_view reason)
{
    char path[64];
    bounded_text text = text_in(path);
    if (volume.partition != 0)
        put_volume_path(text, volume);
    else
        put(text, "<volume>");
    give_metadata(r, text_of(text), reason);
}

// ---- The first sector: what the image is -----------------------------------------

static void read_image_disk_file(disk_reader& r)
{
    // The place reached is kept in image_disk_read, so a step that left to wait for bytes goes on
    // with the same chunk when it is run again.
    while (r.image_disk_read < r.image_disk_file_length) {
        const std::uint32_t left = r.image_disk_file_length - r.image_disk_read;
        const std::uint32_t chunk = left < DISK_REQUEST_MOST_BYTES ? left : DISK_REQUEST_MOST_BYTES;
        std::uint32_t got = 0;
        if (!read_range(r, r.image_disk_read, chunk, r.work + r.image_disk_read, got))
            return;
        // Fewer bytes than asked for mean that the file ends here. Lowering the length ends the
        // loop, even when nothing at all was read.
        r.image_disk_read += got;
        if (got < chunk)
            r.image_disk_file_length = r.image_disk_read;
    }
    image_disk_unpacking unpacking{r.work, r.image_disk_file_length, r.image_disk_sectors, DISK_IMAGE_DISK_SECTORS,
                                   r.unpacked, DISK_UNPACKED_BYTES, r.missing_sectors, DISK_MISSING_SECTORS,
                                   0, 0, 0};
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    // Written ahead of the call, so that a reason from the unpacking follows it; when the
    // unpacking succeeds, the words are dropped.
    put(words, "an ImageDisk image whose sectors cannot be unpacked: ");
    if (!unpack_image_disk(unpacking, words)) {
        give_metadata(r, "<image>", text_of(words));
        r.phase = disk_phase::listed;
        return;
    }
    // From here on read_range serves the unpacked sectors and image_size is their length. The
    // phase goes back to first_sector to look at the disk inside, as if it were an image of its
    // own.
    r.image_disk = true;
    r.summary.image_disk = true;
    r.unpacked_length = unpacking.unpacked_length;
    r.image_size = unpacking.unpacked_length;
    r.missing_sector_count = unpacking.missing_count;
    r.missing_sector_total = unpacking.missing_total;
    r.phase = disk_phase::first_sector;
}

static void read_first_sector(disk_reader& r)
{
    std::uint32_t got = 0;
    if (!read_range(r, 0, SECTOR_BYTES, r.sector, got))
        return;
    // Bytes that were not read become zeros, so that the tests below do not see those of an
    // earlier read.
    std::memset(r.sector + got, 0, sizeof r.sector - got);
    // Set ahead of the tests, so that each way out below ends the listing unless it chooses
    // another phase.
    r.phase = disk_phase::listed;
    // Sectors already unpacked are not tested again, whatever bytes they start with.
    if (!r.image_disk && is_image_disk(r.sector, got)) {
        r.summary.is_image = true;
        if (r.image_size > DISK_IMAGE_DISK_FILE_BYTES) {
            char reason[DISK_DETAIL_BYTES];
            bounded_text words = text_in(reason);
            put(words, "an ImageDisk image of ");
            put_number(words, static_cast<std::int64_t>(r.image_size));
            put(words, " bytes, more than the ");
            put_number(words, DISK_IMAGE_DISK_FILE_BYTES);
            put(words, " read");
            give_metadata(r, "<image>", text_of(words));
            return;
        }
        // The size was bounded above, so it fits in 32 bits.
        r.image_disk_file_length = static_cast<std::uint32_t>(r.image_size);
        r.image_disk_read = 0;
        r.phase = disk_phase::image_disk_file;
        return;
    }
    // A plain file this short is simply no image and gets no row; an ImageDisk image has been
    // recognised by now, so it has to say why it lists nothing.
    if (got < SECTOR_BYTES) {
        if (r.image_disk)
            give_metadata(r, "<image>", "its sectors hold less than one sector of 512 bytes");
        return;
    }
    // A trial only: its kind and reason are used, but the fields are not kept. r.volumes[0] starts
    // out empty but for its length and goes on to the boot_sector phase.
    disk_volume volume{};
    volume.length = r.image_size;
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    const boot_sector_kind kind = read_boot_sector(r.sector, volume, words);
    // The order decides the doubtful cases. A partition table's sector may also start with a jump
    // and then look like a broken boot sector, so broken is believed only after the partition
    // table has been tried.
    if (kind == boot_sector_kind::fat) {
        r.summary.is_image = true;
        r.volumes[0] = {};
        r.volumes[0].length = r.image_size;
        r.volume_count = 1;
        r.phase = disk_phase::boot_sector;
    } else if (looks_like_partition_table(r.sector) && has_fat_partition(r.sector)) {
        // An MBR disk with no partition of a FAT type (nor an extended one) is
        // no image this reader reads.
        r.summary.is_image = true;
        read_primary_partitions(r);
        r.phase = r.extended_partition != 0 ? disk_phase::extended_chain : disk_phase::boot_sector;
    } else if (kind == boot_sector_kind::broken) {
        r.summary.is_image = true;
        give_volume_metadata(r, volume, text_of(words));
    } else if (r.image_disk) {
        give_metadata(r, "<image>", "its sectors hold no FAT volume and no partition table");
    }
}

// ---- The calls -------------------------------------------------------------------

void disk_start(disk_reader& reader, std::uint64_t image_size, disk_file_found found, void* context)
{
    // The same storage may serve one image after another, so the counts, places and flags are all
    // set back. The large buffers keep their old bytes, which the counts of 0 put out of use.
    disk_reader& r = reader;
    r.found = found;
    r.context = context;
    r.image_size = image_size;
    r.phase = disk_phase::first_sector;
    r.asked = false;
    r.given = false;
    r.request = {0, 0};
    r.request_into = nullptr;
    r.asked_length = 0;
    r.given_length = 0;
    r.requests = 0;
    r.image_disk = false;
    r.image_disk_file_length = 0;
    r.image_disk_read = 0;
    r.unpacked_length = 0;
    r.missing_sector_count = 0;
    r.missing_sector_total = 0;
    r.mbr = false;
    r.extended_start = 0;
    r.extended_sectors = 0;
    r.next_ebr = 0;
    r.extended_partition = 0;
    r.logical_count = 0;
    r.ebr_count = 0;
    r.volume_count = 0;
    r.volume_at = 0;
    // 0 would name the first volume, so -1 stands for none.
    r.fat_volume = -1;
    r.fat_read = 0;
    r.fat_short = false;
    r.pending_count = 0;
    r.path_pool_used = 0;
    r.folder = {};
    r.folder_path_length = 0;
    r.run_count = 0;
    r.run_at = 0;
    r.run_read = 0;
    r.folder_length = 0;
    r.deleted_start_count = 0;
    r.free_cluster_at = 0;
    r.free_searched = 0;
    r.free_total = 0;
    r.summary = {};
}

bool disk_next(disk_reader& reader, disk_request& request)
{
    disk_reader& r = reader;
    // Steps run one after another until one asks for bytes or the listing ends. A step that did
    // neither and left the phase as it was would keep this loop going for ever.
    for (;;) {
        // No step runs while a request is open; the caller just gets it again.
        if (r.asked && !r.given) {
            request = r.request;
            return true;
        }
        switch (r.phase) {
        case disk_phase::first_sector: read_first_sector(r); break;
        case disk_phase::image_disk_file: read_image_disk_file(r); break;
        case disk_phase::extended_chain: read_extended_chain(r); break;
        case disk_phase::boot_sector: read_volume_boot_sector(r); break;
        case disk_phase::fat: read_volume_fat(r); break;
        case disk_phase::next_folder: take_next_folder(r); break;
        case disk_phase::folder_bytes: read_folder(r); break;
        case disk_phase::free_fat: read_free_fat(r); break;
        case disk_phase::free_clusters: search_free_clusters(r); break;
        // Both phases end the listing, but only from listed can disk_start_free_space go on.
        case disk_phase::listed:
        case disk_phase::done: request = {0, 0}; return false;
        }
    }
}

void disk_give(disk_reader& reader, const unsigned char* bytes, std::uint32_t length)
{
    disk_reader& r = reader;
    // Bytes that nobody asked for, and a second answer to one request, are ignored.
    if (!r.asked || r.given)
        return;
    // The destination was promised no more than the request's length, so a longer answer is cut to
    // it.
    const std::uint32_t taken = length < r.request.length ? length : r.request.length;
    if (taken > 0)
        std::memcpy(r.request_into, bytes, taken);
    // Set for an answer of 0 bytes too: the step then goes on with got 0, and a failed read is not
    // asked for over and over.
    r.given_length = taken;
    r.given = true;
}

void disk_start_free_space(disk_reader& reader)
{
    disk_reader& r = reader;
    // Called before the listing is done, or once the search has started, this does nothing.
    if (r.phase != disk_phase::listed)
        return;
    sort_deleted_starts(r);
    r.free_total = 0;
    r.free_searched = 0;
    // A volume with fat_bits 0 was never read, so it has no free clusters to count.
    for (int v = 0; v < r.volume_count; ++v)
        if (r.volumes[v].fat_bits != 0)
            r.free_total += r.volumes[v].free_clusters;
    // The search starts at the first volume, whose FAT is read again from its
    // start unless the buffer holds it still.
    r.volume_at = 0;
    r.fat_read = 0;
    r.fat_short = false;
    r.phase = disk_phase::free_fat;
}

void disk_free_space_progress(const disk_reader& reader, std::uint64_t& searched, std::uint64_t& total)
{
    // The total is 0 before the search is started, and also when no volume has free clusters, so a
    // caller that works out a percentage must test for it.
    searched = reader.free_searched;
    total = reader.free_total;
}

disk_summary disk_summary_of(const disk_reader& reader)
{
    return reader.summary;
}

const unsigned char* disk_unpacked_bytes(const disk_reader& reader, std::size_t& length)
{
    // Null and 0 until the unpacking has succeeded, and again after the next disk_start.
    length = reader.image_disk ? reader.unpacked_length : 0;
    return reader.image_disk ? reader.unpacked : nullptr;
}

bool looks_like_disk_image(const unsigned char* bytes, std::size_t length)
{
    // Comes before the test of the length, since an ImageDisk signature can stand in a file
    // shorter than a sector.
    if (is_image_disk(bytes, length))
        return true;
    if (length < SECTOR_BYTES)
        return false;
    disk_volume volume{};
    char reason[DISK_DETAIL_BYTES];
    bounded_text words = text_in(reason);
    if (read_boot_sector(bytes, volume, words) == boot_sector_kind::fat)
        return true;
    // A partition table settles the answer either way: without a FAT partition the file is not
    // taken for an image, even if its start also looks like a broken boot sector.
    if (looks_like_partition_table(bytes))
        return has_fat_partition(bytes);
    // A broken boot sector still counts, so that the file is opened and the listing can give the
    // reason.
    return read_boot_sector(bytes, volume, words) == boot_sector_kind::broken;
}
