#include "disk/image_disk.h"

#include <algorithm>
#include <cstring>

bool is_image_disk(const unsigned char* bytes, std::uint64_t length)
{
    return length >= 4 && std::memcmp(bytes, "IMD ", 4) == 0;
}

static bool fail(bounded_text& reason, const char* what, std::int64_t number, const char* after = "")
{
    put(reason, what);
    put_number(reason, number);
    put(reason, after);
    return false;
}

// Reads the track records into the table of sectors; false with the reason.
static bool read_track_records(image_disk_unpacking& u, int& count, bounded_text& reason)
{
    std::uint32_t at = 0;
    while (at < u.file_length && u.file[at] != 0x1A)
        ++at;
    if (at == u.file_length)
        return fail(reason, "its header has no end (0x1A) in its ", u.file_length, " bytes");
    ++at;
    count = 0;
    while (at < u.file_length) {
        const std::uint32_t track_at = at;
        if (u.file_length - at < 5)
            return fail(reason, "its track record at byte ", track_at, " is cut short");
        const std::uint8_t mode = u.file[at];
        const std::uint8_t cylinder = u.file[at + 1];
        const std::uint8_t head = u.file[at + 2];
        const std::uint8_t sectors = u.file[at + 3];
        const std::uint8_t size_code = u.file[at + 4];
        at += 5;
        if (mode > 5)
            return fail(reason, "its track record at byte ", track_at, " gives an unknown mode");
        if (size_code > 6)
            return fail(reason, "its track record at byte ", track_at, " gives sectors of no fixed size");
        const std::uint32_t maps = sectors * (1u + ((head & 0x80) != 0) + ((head & 0x40) != 0));
        if (u.file_length - at < maps)
            return fail(reason, "its track record at byte ", track_at, " is cut short");
        const unsigned char* numbers = u.file + at;
        at += maps;
        const std::uint32_t size = 128u << size_code;
        for (int s = 0; s < sectors; ++s) {
            if (at >= u.file_length)
                return fail(reason, "its track record at byte ", track_at, " is cut short");
            const std::uint8_t type = u.file[at];
            if (type > 8)
                return fail(reason, "its sector record at byte ", at, " is of an unknown type");
            const std::uint32_t data_at = at + 1;
            const std::uint32_t data = type == 0 ? 0 : type % 2 == 1 ? size : 1;
            if (u.file_length - data_at < data)
                return fail(reason, "its track record at byte ", track_at, " is cut short");
            at = data_at + data;
            if (count == u.sector_room)
                return fail(reason, "it holds more than ", u.sector_room, " sectors");
            u.sectors[count] = {cylinder, static_cast<std::uint8_t>(head & 0x01), numbers[s], size_code, type,
                                data_at, static_cast<std::uint32_t>(count)};
            ++count;
        }
    }
    return true;
}

static void note_missing(image_disk_unpacking& u, std::uint32_t offset, std::uint32_t length,
                         std::uint8_t cylinder, std::uint8_t head, std::uint8_t number)
{
    if (u.missing_count < u.missing_room)
        u.missing[u.missing_count++] = {offset, length, cylinder, head, number};
    ++u.missing_total;
}

// Adds a sector's bytes (zeros where there are none) to the unpacked ones.
static bool place(image_disk_unpacking& u, const disk_image_disk_sector* sector, std::uint32_t size,
                  std::uint8_t cylinder, std::uint8_t head, std::uint8_t number, bounded_text& reason)
{
    if (u.unpacked_room - u.unpacked_length < size)
        return fail(reason, "its sectors unpack to more than ", u.unpacked_room, " bytes");
    unsigned char* into = u.unpacked + u.unpacked_length;
    if (sector == nullptr || sector->type == 0) {
        std::memset(into, 0, size);
        note_missing(u, u.unpacked_length, size, cylinder, head, number);
    } else if (sector->type % 2 == 1) {
        std::memcpy(into, u.file + sector->data_at, size);
    } else {
        std::memset(into, u.file[sector->data_at], size);
    }
    u.unpacked_length += size;
    return true;
}

bool unpack_image_disk(image_disk_unpacking& u, bounded_text& reason)
{
    u.unpacked_length = 0;
    u.missing_count = 0;
    u.missing_total = 0;
    int count = 0;
    if (!read_track_records(u, count, reason))
        return false;
    if (count == 0)
        return fail(reason, "it holds ", 0, " sectors");
    disk_image_disk_sector* const sectors = u.sectors;
    std::sort(sectors, sectors + count, [](const disk_image_disk_sector& a, const disk_image_disk_sector& b) {
        if (a.cylinder != b.cylinder)
            return a.cylinder < b.cylinder;
        if (a.head != b.head)
            return a.head < b.head;
        if (a.number != b.number)
            return a.number < b.number;
        return a.order < b.order;
    });
    // A track the image leaves out is filled as the first track is laid out:
    // its count of sectors of its size, numbered from its first number on.
    const disk_image_disk_sector first = sectors[0];
    int first_track_sectors = 0;
    while (first_track_sectors < count && sectors[first_track_sectors].cylinder == first.cylinder &&
           sectors[first_track_sectors].head == first.head)
        ++first_track_sectors;
    std::uint8_t last_head = 0;
    for (int i = 0; i < count; ++i)
        last_head = std::max(last_head, sectors[i].head);
    const std::uint8_t last_cylinder = sectors[count - 1].cylinder;

    int at = 0;
    for (int cylinder = 0; cylinder <= last_cylinder; ++cylinder) {
        for (int head = 0; head <= last_head; ++head) {
            const auto c = static_cast<std::uint8_t>(cylinder);
            const auto h = static_cast<std::uint8_t>(head);
            if (at == count || sectors[at].cylinder != c || sectors[at].head != h) {
                for (int s = 0; s < first_track_sectors; ++s)
                    if (!place(u, nullptr, 128u << first.size_code, c, h,
                               static_cast<std::uint8_t>(first.number + s), reason))
                        return false;
                continue;
            }
            // The sectors of the track, by number; a number left out between two
            // that are there is a sector of the track's size missing, and a number
            // given twice keeps its first record.
            int number = sectors[at].number;
            const std::uint32_t size = 128u << sectors[at].size_code;
            while (at < count && sectors[at].cylinder == c && sectors[at].head == h) {
                for (; number < sectors[at].number; ++number)
                    if (!place(u, nullptr, size, c, h, static_cast<std::uint8_t>(number), reason))
                        return false;
                if (!place(u, &sectors[at], 128u << sectors[at].size_code, c, h, sectors[at].number, reason))
                    return false;
                number = sectors[at].number + 1;
                ++at;
                while (at < count && sectors[at].cylinder == c && sectors[at].head == h &&
                       sectors[at].number < number)
                    ++at;
            }
        }
    }
    return true;
}
