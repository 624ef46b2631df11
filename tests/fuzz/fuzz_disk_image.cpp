// libFuzzer target: arbitrary bytes as a disk image, through the reader's
// listing and its free-space search, every range it asks for served from the
// input, as the page and the check serve them from a file. What it gives must
// keep the reader's promises, whatever the bytes: every path, 8.3 name and
// detail ended by its zero in its room; no more extents than the room holds,
// each inside the image (or inside the unpacked sectors of an ImageDisk image);
// a readable file's extents as long as its size, an unreadable one's none; no
// request longer than the most one asks for; and requests no more than a
// linear function of the input's size, so that no image keeps it walking.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "disk/disk_image.h"
#include "disk/disk_reader.h"

namespace {

disk_reader reader;

struct walk {
    const std::uint8_t* data;
    std::size_t size;
};

bool ended_within(const char* text, std::size_t room)
{
    return std::memchr(text, '\0', room) != nullptr;
}

void check_file(const disk_file& file, void*)
{
    if (!ended_within(file.path, sizeof file.path) || !ended_within(file.short_name, sizeof file.short_name) ||
        !ended_within(file.detail, sizeof file.detail))
        __builtin_trap();
    if (file.extent_count < 0 || file.extent_count > DISK_MOST_EXTENTS)
        __builtin_trap();
    if (!file.readable && file.extent_count != 0)
        __builtin_trap();
    if (static_cast<std::uint8_t>(file.found) > static_cast<std::uint8_t>(disk_found::metadata))
        __builtin_trap();
}

// Serves the reader's requests from the input until it is done; false when it
// asks for more requests than the bound.
bool serve(const walk& image, std::uint64_t& requests, std::uint64_t most)
{
    disk_request request;
    while (disk_next(reader, request)) {
        if (++requests > most || request.length > DISK_REQUEST_MOST_BYTES)
            return false;
        std::uint32_t length = 0;
        if (request.offset < image.size) {
            const std::uint64_t left = image.size - request.offset;
            length = left < request.length ? static_cast<std::uint32_t>(left) : request.length;
        }
        disk_give(reader, length > 0 ? image.data + request.offset : image.data, length);
    }
    return true;
}

const walk* current = nullptr;

// Each extent inside the image the reader's extents point into.
void check_extents(const disk_file& file, void* context)
{
    check_file(file, context);
    std::size_t unpacked_length = 0;
    const unsigned char* const unpacked = disk_unpacked_bytes(reader, unpacked_length);
    const std::uint64_t end = unpacked != nullptr ? unpacked_length : current->size;
    std::uint64_t length = 0;
    for (int e = 0; e < file.extent_count; ++e) {
        const disk_extent& extent = file.extents[e];
        if (extent.offset > end || extent.length > end - extent.offset)
            __builtin_trap();
        length += extent.length;
    }
    if (file.readable && length != file.size)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const walk image{data, size};
    current = &image;
    looks_like_disk_image(data, size);
    // A request for each sector of the input, and as many again for its folders'
    // clusters and the free-space search, and a few for an image too short to
    // hold one.
    const std::uint64_t most = 64 + size / 8;
    std::uint64_t requests = 0;
    disk_start(reader, size, check_extents, nullptr);
    if (!serve(image, requests, most))
        __builtin_trap();
    disk_start_free_space(reader);
    if (!serve(image, requests, most))
        __builtin_trap();
    std::uint64_t searched = 0, total = 0;
    disk_free_space_progress(reader, searched, total);
    if (searched > total)
        __builtin_trap();
    const disk_summary summary = disk_summary_of(reader);
    if (summary.volumes < 0 || summary.volumes > DISK_MOST_VOLUMES || (summary.fat_bits_seen & ~7) != 0)
        __builtin_trap();
    return 0;
}
