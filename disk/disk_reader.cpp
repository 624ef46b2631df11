#include "disk/disk_reader.h"

static_assert(DISK_REQUEST_MOST_BYTES <= DISK_IMAGE_DISK_FILE_BYTES);

void disk_start(disk_reader& reader, std::uint64_t image_size, disk_file_found found, void* context)
{
    reader.found = found;
    reader.context = context;
    reader.image_size = image_size;
    reader.phase = disk_phase::done;
    reader.summary = {};
}

bool disk_next(disk_reader& reader, disk_request& request)
{
    request = {0, 0};
    return reader.phase != disk_phase::done;
}

void disk_give(disk_reader&, const unsigned char*, std::uint32_t) {}

void disk_start_free_space(disk_reader&) {}

void disk_free_space_progress(const disk_reader& reader, std::uint64_t& searched, std::uint64_t& total)
{
    searched = reader.free_searched;
    total = reader.free_total;
}

disk_summary disk_summary_of(const disk_reader& reader)
{
    return reader.summary;
}

const unsigned char* disk_unpacked_bytes(const disk_reader& reader, std::size_t& length)
{
    length = reader.image_disk ? reader.unpacked_length : 0;
    return reader.image_disk ? reader.unpacked : nullptr;
}

bool looks_like_disk_image(const unsigned char*, std::size_t)
{
    return false;
}
