#include "check/check.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "disk/disk_image.h"
#include "disk/disk_reader.h"
#include "listing/listing_name.h"
#include "listing/listing.h"
#include "macro/macro_file.h"
#include "macro/remnants.h"
#include "platform/folder_entries.h"
#include "platform/read_only_file.h"
#include "text/bounded_text.h"

namespace {

// Files are read through this block, a piece at a time.
unsigned char block[65536];

// The file's start, as much of it as a table takes, and as much of what follows
// as this room holds.
unsigned char image[MACRO_FILE_BYTES];
unsigned char trailing[65536];
std::size_t trailing_length = 0;

void put_error(bounded_text& out, int error)
{
    char text[ERROR_TEXT_BYTES];
    system_error_text(error, text);
    put(out, text);
}

// What a name that is no regular file is, in words: whose is "" for the file
// itself, or "the listing's name is " for its listing.
void put_kind(bounded_text& out, std::string_view whose, file_kind kind)
{
    put(out, whose);
    switch (kind) {
    case file_kind::regular: put(out, "a file"); break;
    case file_kind::folder: put(out, "a folder, not a file"); break;
    case file_kind::pipe: put(out, "a pipe, not a file"); break;
    case file_kind::device: put(out, "a device, not a file"); break;
    case file_kind::socket: put(out, "a socket, not a file"); break;
    case file_kind::other: put(out, "not a file"); break;
    }
}

// Why a name that is a folder gives no file: a link to a folder, which a walk of a
// tree does not follow, or a folder that cannot be read.
void put_folder(bounded_text& out, const char* name, file_check& check)
{
    if (names_a_link(name)) {
        put(out, "a link to a folder, not followed");
        check.holds_no_file = true;
        return;
    }
    int error = 0;
    if (!open_folder(name, error)) {
        put_error(out, error);
        return;
    }
    const char* entry = nullptr;
    entry_kind kind{};
    while (next_folder_entry(entry, kind, error)) {
    }
    close_folder();
    if (error != 0)
        put_error(out, error);
    else
        put_kind(out, "", file_kind::folder);
}

void put_digest(sha256_state& state, char (&hex)[SHA256_HEX_BYTES])
{
    unsigned char digest[SHA256_BYTES];
    sha256_finish(state, digest);
    sha256_hex(digest, hex);
}

// Copies what of the bytes of block, which start at offset in the file, falls
// into the room from offset from on, of size bytes, to there; held counts them.
void keep_part(const unsigned char* bytes, std::size_t size, std::uint64_t offset, std::uint64_t from,
               unsigned char* room, std::size_t room_size, std::size_t& held)
{
    const std::uint64_t end = offset + size;
    if (end <= from + held || held == room_size)
        return;
    const std::uint64_t start = offset > from + held ? offset : from + held;
    const std::uint64_t stop = end < from + room_size ? end : from + room_size;
    std::memcpy(room + (start - from), bytes + (start - offset), static_cast<std::size_t>(stop - start));
    held = static_cast<std::size_t>(stop - from);
}

// Reads the open input whole: its start into image, what follows into trailing
// as far as it holds, every byte into the digest.
bool read_input(read_only_file& input, file_check& check, std::size_t& start, int& error)
{
    sha256_state state;
    sha256_start(state);
    start = 0;
    trailing_length = 0;
    check.bytes = 0;
    for (std::size_t got = 0;; check.bytes += static_cast<std::int64_t>(got)) {
        if (!read_more(input, block, sizeof block, got, error))
            return false;
        if (got == 0)
            break;
        const auto offset = static_cast<std::uint64_t>(check.bytes);
        keep_part(block, got, offset, 0, image, sizeof image, start);
        keep_part(block, got, offset, MACRO_FILE_BYTES, trailing, sizeof trailing, trailing_length);
        sha256_add(state, block, got);
    }
    put_digest(state, check.sha256);
    check.read_whole = true;
    return true;
}

// The reader of disk images, and the room of the ranges it asks for: both of
// static storage, as they are large.
disk_reader reader;
unsigned char range[DISK_REQUEST_MOST_BYTES];

void ignore_file(const disk_file&, void*) {}

// The FAT types the summary's bit flags name: "FAT12", "FAT16 and FAT32",
// "FAT12, FAT16 and FAT32".
void put_fat_types(bounded_text& out, int bits)
{
    static const char* const names[] = {"FAT12", "FAT16", "FAT32"};
    int left = (bits & 1) + (bits >> 1 & 1) + (bits >> 2 & 1);
    for (int n = 0; n < 3; ++n) {
        if ((bits >> n & 1) == 0)
            continue;
        put(out, names[n]);
        --left;
        put(out, left > 1 ? ", " : left == 1 ? " and " : "");
    }
}

// Whether the open input, of size bytes, is a disk image that the reader walks:
// then detail says so, with what it holds (its FAT types, live files, deleted
// ones and what could not be read), for a screen of a tree to show that
// the image holds files, deleted ones too, that the page lists. The reader is
// handed the ranges it asks for, at most a bounded number of them; a read that
// fails, or a walk past that bound, leaves detail as it was.
void name_disk_image(read_only_file& input, std::uint64_t size, char (&detail)[CHECK_DETAIL_BYTES])
{
    // Far more than the reader's walk, linear in the image's metadata, takes.
    const std::uint64_t most_requests = 4096 + size / 512;
    disk_start(reader, size, ignore_file, nullptr);
    disk_request request;
    for (std::uint64_t requests = 0; disk_next(reader, request); ++requests) {
        std::size_t got = 0;
        int error = 0;
        const std::size_t asked = request.length < sizeof range ? request.length : sizeof range;
        if (requests == most_requests || !read_at(input, request.offset, range, asked, got, error))
            return;
        disk_give(reader, range, static_cast<std::uint32_t>(got));
    }
    const disk_summary summary = disk_summary_of(reader);
    if (!summary.is_image)
        return;
    bounded_text out = text_in(detail);
    put(out, summary.image_disk ? "an ImageDisk image: " : "a disk image: ");
    if (summary.volumes == 0) {
        put(out, "no FAT volume could be read; open it in the page to see why");
        return;
    }
    put_fat_types(out, summary.fat_bits_seen);
    put(out, ", ");
    put_number(out, static_cast<std::int64_t>(summary.files));
    put(out, summary.files == 1 ? " file, " : " files, ");
    put_number(out, static_cast<std::int64_t>(summary.deleted));
    put(out, " deleted");
    // What could not be read (a cut image, a damaged folder) and the files with
    // no bytes to give (deleted ones overwritten) are named too, when there are.
    if (summary.unreadable > 0) {
        put(out, ", ");
        put_number(out, static_cast<std::int64_t>(summary.unreadable));
        put(out, " unreadable");
    }
    put(out, "; open it in the page to see them");
}

// The key code of the listing's line that holds the byte at offset, and the
// line of the text it is in, counted from 1 as cmp counts them.
void put_place(bounded_text& out, std::uint64_t offset)
{
    std::int64_t text_line = 1;
    for (std::uint64_t at = 0; at < offset && at < listing_stream.length; ++at)
        text_line += listing_stream.bytes[at] == '\n';
    put(out, " in line ");
    put_number(out, text_line);
    int line = 0;
    while (line < listing_lines && offset >= std::uint64_t{listing_line_ends[line]} + 2)
        ++line;
    if (line < listing_lines) {
        int key = -1;
        for (int seen = -1; seen < line;)
            seen += macro_heads[++key] != NO_MACRO;
        put(out, " (key ");
        put_number(out, key);
        put(out, ")");
    }
}

// Where the listing on disk, of size bytes, first parts from the conversion:
// at offset, or where the shorter of the two ends.
void put_difference(bounded_text& out, std::uint64_t offset, std::uint64_t size)
{
    const std::uint64_t converted = listing_stream.length;
    // Sizes of files, which are far below 2^63.
    const auto number = [&](std::uint64_t count) { put_number(out, static_cast<std::int64_t>(count)); };
    if (offset < size && offset < converted) {
        put(out, "first differs at byte ");
        number(offset + 1);
        put(out, ",");
        put_place(out, offset);
    } else if (size == 0) {
        put(out, "empty, where the conversion has ");
        number(converted);
        put(out, " bytes");
    } else if (size < converted) {
        put(out, "cut short: ");
        number(size);
        put(out, " of ");
        number(converted);
        put(out, " bytes, ending");
        put_place(out, offset);
    } else {
        put(out, "longer than the conversion: ");
        number(size);
        put(out, " bytes, not ");
        number(converted);
    }
}

// Reads the listing on disk whole into its digest, comparing it with the
// conversion in listing_stream: where it first parts from it (the first byte that
// differs, or where the shorter of the two ends), or NO_DIFFERENCE; size is its
// length. False when a read fails, with the system's error.
constexpr std::uint64_t NO_DIFFERENCE = ~std::uint64_t{0};

bool read_listing(read_only_file& listing, file_check& check, std::uint64_t& differs_at, std::uint64_t& size,
                  int& error)
{
    sha256_state state;
    sha256_start(state);
    const std::uint64_t converted = listing_stream.length;
    differs_at = NO_DIFFERENCE;
    size = 0;
    for (std::size_t got = 0;; size += got) {
        if (!read_more(listing, block, sizeof block, got, error))
            return false;
        if (got == 0)
            break;
        if (differs_at == NO_DIFFERENCE) {
            const std::uint64_t left = size < converted ? converted - size : 0;
            const std::size_t compared = got < left ? got : static_cast<std::size_t>(left);
            const unsigned char* const same_to =
                std::mismatch(block, block + compared, listing_stream.bytes + size).first;
            if (same_to != block + compared || compared < got)
                differs_at = size + static_cast<std::uint64_t>(same_to - block);
        }
        sha256_add(state, block, got);
    }
    if (differs_at == NO_DIFFERENCE && size < converted)
        differs_at = size;
    put_digest(state, check.listing_sha256);
    check.listing_read = true;
    return true;
}

// The listing macrolist writes for the converted file name, held against the
// conversion.
void check_listing(const char* name, const file_facts& input, file_check& check)
{
    const listing_name listing = make_listing_name(name);
    bounded_text detail = text_in(check.detail);
    check.result = check_result::listing_missing;
    read_only_file file;
    file_facts facts{};
    int error = 0;
    if (!open_read_only(file, listing.text, facts, error)) {
        // What keeps macrolist from creating the listing: a link of its name that
        // leads nowhere a file can be made, or a loop of links; a folder, a socket,
        // or a pipe, which no reader holds open as macrolist writes. A device takes
        // what is written to it.
        if (error != 0) {
            put_error(detail, error);
            if (what_is_missing(listing.text, error) == missing_kind::dead_link)
                check.message = check_message::unable_to_create;
        } else {
            if (facts.kind == file_kind::folder || facts.kind == file_kind::socket || facts.kind == file_kind::pipe)
                check.message = check_message::unable_to_create;
            put_kind(detail, "the listing's name is ", facts.kind);
        }
        return;
    }
    if (same_file(facts.identity, input.identity)) {
        check.message = check_message::unable_to_create;
        put(detail, LISTING_IS_THE_FILE);
        close_read_only(file);
        return;
    }
    std::uint64_t differs_at = 0, size = 0;
    const bool read = read_listing(file, check, differs_at, size, error);
    close_read_only(file);
    if (!read) {
        put_error(detail, error);
        return;
    }
    check.converted_at = facts.modified;
    if (differs_at == NO_DIFFERENCE) {
        check.result = check_result::listing;
        return;
    }
    check.result = check_result::listing_differs;
    put_difference(detail, differs_at, size);
}

}  // namespace

const char* result_words(check_result result)
{
    switch (result) {
    case check_result::listing: return "listing";
    case check_result::listing_differs: return "listing-differs";
    case check_result::listing_missing: return "listing-missing";
    case check_result::damaged: return "damaged";
    case check_result::not_key_macro_file: return "not-key-macro-file";
    case check_result::unreadable: return "unreadable";
    }
    return "";
}

void check_file(const char* name, file_check& check)
{
    check = {};
    check.result = check_result::unreadable;
    check.message = check_message::unable_to_open;
    bounded_text detail = text_in(check.detail);
    read_only_file input;
    file_facts facts{};
    int error = 0;
    if (!open_read_only(input, name, facts, error)) {
        if (error != 0) {
            put_error(detail, error);
            const missing_kind missing = what_is_missing(name, error);
            check.holds_no_file = missing == missing_kind::link_to_nothing || missing == missing_kind::dead_link;
        } else if (facts.kind == file_kind::folder) {
            put_folder(detail, name, check);
        } else {
            put_kind(detail, "", facts.kind);
            check.holds_no_file = true;
        }
        return;
    }
    std::size_t start = 0;
    const bool read = read_input(input, check, start, error);
    if (!read) {
        close_read_only(input);
        check.read_whole = false;
        put_error(detail, error);
        return;
    }
    table_fault fault;
    if (!load_macro_table(image, start, fault) || !write_listing(fault)) {
        check.message = check_message::invalid_macro_file;
        char why[FAULT_TEXT_BYTES];
        describe_table_fault(fault, why);
        put(detail, why);
        // A file of a table's size is a damaged table, whose record holds all it
        // holds; a longer one is some other file, whose start means nothing, or a
        // disk image, which detail names.
        check.result = check_result::not_key_macro_file;
        if (check.bytes == static_cast<std::int64_t>(MACRO_FILE_BYTES)) {
            check.result = check_result::damaged;
            check.recorded = true;
            find_remnants();
            check.remnant_nodes = remnant_node_count;
        } else if (check.bytes > static_cast<std::int64_t>(MACRO_FILE_BYTES) && looks_like_disk_image(image, start)) {
            name_disk_image(input, static_cast<std::uint64_t>(check.bytes), check.detail);
        }
        close_read_only(input);
        return;
    }
    close_read_only(input);
    check.message = check_message::none;
    check.listed = check.recorded = true;
    check.keys = listing_lines;
    find_remnants();
    check.remnant_nodes = remnant_node_count;
    check_listing(name, facts, check);
}

void check_failed(int error, file_check& check)
{
    check = {};
    check.result = check_result::unreadable;
    check.message = check_message::unable_to_open;
    bounded_text detail = text_in(check.detail);
    put_error(detail, error);
}

bool put_trailing(const char* name, const file_check& check, void (*put)(const unsigned char* bytes, std::size_t size),
                  int& error)
{
    error = 0;
    const auto after_table = static_cast<std::uint64_t>(check.bytes) - MACRO_FILE_BYTES;
    if (after_table <= sizeof trailing) {
        put(trailing, trailing_length);
        return true;
    }
    read_only_file input;
    file_facts facts{};
    if (!open_read_only(input, name, facts, error))
        return false;
    sha256_state state;
    sha256_start(state);
    std::uint64_t size = 0;
    bool read = true;
    for (std::size_t got = 0; (read = read_more(input, block, sizeof block, got, error)) && got > 0; size += got) {
        sha256_add(state, block, got);
        if (size + got > MACRO_FILE_BYTES) {
            const std::size_t skipped = size < MACRO_FILE_BYTES ? static_cast<std::size_t>(MACRO_FILE_BYTES - size) : 0;
            put(block + skipped, got - skipped);
        }
    }
    close_read_only(input);
    char hex[SHA256_HEX_BYTES];
    put_digest(state, hex);
    if (read)
        error = 0;
    return read && size == static_cast<std::uint64_t>(check.bytes) && std::strcmp(hex, check.sha256) == 0;
}

bool file_converts(const char* name)
{
    read_only_file input;
    file_facts facts{};
    int error = 0;
    if (!open_read_only(input, name, facts, error))
        return false;
    std::size_t start = 0;
    bool read = true;
    for (std::size_t got = 1; read && got > 0 && start < MACRO_FILE_BYTES; start += got)
        read = read_more(input, image + start, MACRO_FILE_BYTES - start, got, error);
    close_read_only(input);
    table_fault fault;
    return read && load_macro_table(image, start, fault) && write_listing(fault);
}
