// What the page calls: the driver's own conversion over the in-memory file system,
// so the page writes exactly what the command-line tool writes. The page puts the
// file in the working folder under its name, calls macrolist_convert, catches the
// message line from standard output, and reads the listing's bytes from the
// module's memory, where macrolist_listing_bytes points, with the lines of that
// listing, and the key code each is for, where macrolist_line_ends and
// macrolist_line_keys point, the SHA-256 of the listing, and where its typed text
// stands; the names of the key codes, the converter's own table, it takes from
// macrolist_key_name. When a file is refused as an invalid macro file,
// macrolist_refusal tells the page why, and macrolist_refusal_detail in the
// words every view gives. The page digests the files it reads with the same
// SHA-256 as macrolist-check, through macrolist_digest_*. A converted file's
// remnants, the nodes no key reaches that still hold something, and those of a
// damaged table, it counts with macrolist_remnant_nodes; later, from the table's
// bytes the page kept, put in
// macrolist_table_buffer, macrolist_load_table loads the table again, writes its
// remnants as lines to read, and macrolist_record hands the page the file's
// macros and remnants as JSON, the same as macrolist-check's, a piece at a time.
// A disk image the page reads through the disk reader, which asks for ranges:
// macrolist_disk_next says which, the page puts their bytes in
// macrolist_disk_buffer and hands them over with macrolist_disk_give; each file
// the reader finds goes to Module.diskFile.

#include <cstdint>
#include <cstring>
#include <string_view>

#include <emscripten.h>

#include "listing/listing_name.h"
#include "macrolist/driver.h"
#include "listing/key_names.h"
#include "listing/listing.h"
#include "listing/macro_record.h"
#include "listing/remnant_lines.h"
#include "digest/sha256.h"
#include "disk/disk_image.h"
#include "disk/disk_reader.h"
#include "macro/macro_file.h"
#include "macro/remnants.h"
#include "macro/table_fault.h"
#include "platform/input_file.h"

namespace {

// Digests under way, each in a slot of its own: the page digests a file whole
// at once in one, and a long file or ZIP entry a piece at a time in another.
constexpr int DIGEST_SLOTS = 4;
sha256_state digests[DIGEST_SLOTS];
char digest_hex[SHA256_HEX_BYTES];

// The bytes the page hands a digest, a piece at a time.
constexpr int DIGEST_BUFFER_BYTES = 65536;
unsigned char digest_buffer[DIGEST_BUFFER_BYTES];

const char* hex_of(sha256_state& state)
{
    unsigned char digest[SHA256_BYTES];
    sha256_finish(state, digest);
    sha256_hex(digest, digest_hex);
    return digest_hex;
}

// Where the typed text of the last listing stands: start and end offsets, one
// pair for each run of characters between its quotes. A line holds at most one
// run for every two nodes it walks.
constexpr int MOST_RUNS = KEY_CODES * (MACRO_NODES / 2 + 1);
std::uint32_t typed_runs[2 * MOST_RUNS];
int typed_run_count = 0;

// Finds the runs of the listing just written, walking each chain again as the
// writer printed it: the bytes it wrote for each item, without its copies.
void find_typed_runs()
{
    typed_run_count = 0;
    std::uint32_t line_start = 0;
    for (int k = 0, line = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] == NO_MACRO)
            continue;
        std::uint32_t at = line_start + static_cast<std::uint32_t>(key_name_as_printed(k).size()) + 7;
        bool quoted = false;
        for (int i = macro_heads[k]; i != END_OF_LIST; i = macro_nodes[i].next) {
            const int value = macro_nodes[i].value;
            if (value < FIRST_KEYSTROKE) {
                if (!quoted) {
                    ++at;
                    typed_runs[2 * typed_run_count] = at;
                    quoted = true;
                }
                at += (value & 0xFF) == '\n' ? 2 : 1;
            } else {
                if (quoted) {
                    typed_runs[2 * typed_run_count++ + 1] = at;
                    ++at;
                    quoted = false;
                }
                at += 1 + static_cast<std::uint32_t>(key_name_as_printed(value - FIRST_KEYSTROKE).size());
            }
        }
        if (quoted)
            typed_runs[2 * typed_run_count++ + 1] = at;
        line_start = listing_line_ends[line++] + 2;
    }
}

// The table's bytes the page hands back, to load the table again.
unsigned char table_buffer[MACRO_FILE_BYTES];

// Hands the page a piece of a record: Module.recordPiece copies it out of the
// module's memory before the next piece is made.
EM_JS(void, hand_record_piece, (const char* bytes, int length), { Module.recordPiece(bytes, length); });

void hand_piece(std::string_view piece)
{
    hand_record_piece(piece.data(), static_cast<int>(piece.size()));
}

// The disk reader, of static storage as it is large, and the bytes of the range
// it asked for last, which the page fills.
disk_reader reader;
unsigned char disk_buffer[DISK_REQUEST_MOST_BYTES];
disk_request disk_asked;
// The last summary, as numbers the page reads: is_image, image_disk, volumes,
// fat_bits_seen, files, deleted, free_space, unreadable.
double disk_summary_numbers[8];
// The extents of the file being handed over, offset and length, one pair each.
double disk_extents[2 * DISK_MOST_EXTENTS];

// Hands the page a file of the image: Module.diskFile copies what it needs
// before the call returns. found: 0 directory, 1 deleted, 2 free space, 3 metadata.
EM_JS(void, hand_disk_file, (const char* path, const char* short_name, int found, double size,
                             const double* extents, int extent_count, int readable, const char* detail),
      { Module.diskFile(path, short_name, found, size, extents, extent_count, readable, detail); });

void disk_file_found_here(const disk_file& file, void*)
{
    const int count = file.extent_count < 0 ? 0 : file.extent_count > DISK_MOST_EXTENTS ? DISK_MOST_EXTENTS
                                                                                        : file.extent_count;
    for (int n = 0; n < count; ++n) {
        disk_extents[2 * n] = static_cast<double>(file.extents[n].offset);
        disk_extents[2 * n + 1] = file.extents[n].length;
    }
    hand_disk_file(file.path, file.short_name, static_cast<int>(file.found), static_cast<double>(file.size),
                   disk_extents, count, file.readable ? 1 : 0, file.detail);
}

}  // namespace

extern "C" {

void macrolist_convert(const char* name)
{
    convert_file(name);
}

const char* macrolist_listing_name(const char* name)
{
    static listing_name listing;
    listing = make_listing_name(name);
    return listing.text;
}

// The listing the last conversion wrote, as the stream gathered it before it
// went to the file in one write: its bytes, and how many.
const unsigned char* macrolist_listing_bytes()
{
    return listing_stream.bytes;
}

int macrolist_listing_length()
{
    return static_cast<int>(listing_stream.length);
}

// Its SHA-256, in lower-case hexadecimal.
const char* macrolist_listing_sha256()
{
    sha256_state state;
    sha256_start(state);
    sha256_add(state, listing_stream.bytes, listing_stream.length);
    return hex_of(state);
}

// The lines of the listing the last conversion wrote.
int macrolist_line_count()
{
    return listing_lines;
}

// Where each of those lines ends, before its line end, as an offset into the
// listing: macrolist_line_count numbers in the module's memory.
const std::uint32_t* macrolist_line_ends()
{
    return listing_line_ends;
}

// The key code each of those lines is for, in ascending order: the codes that
// have a macro, one byte each in the module's memory.
const unsigned char* macrolist_line_keys()
{
    static unsigned char keys[KEY_CODES];
    int lines = 0;
    for (int k = 0; k < KEY_CODES; ++k) {
        if (macro_heads[k] != NO_MACRO)
            keys[lines++] = static_cast<unsigned char>(k);
    }
    return keys;
}

// Where the typed text of the listing the last conversion wrote stands, as
// macrolist_typed_run_count pairs of offsets (start, end) into its bytes: what
// lies between the quotes of each run of characters. The rest of a line is its
// key's name, " Macro ", the quotes and the keystrokes' names.
const std::uint32_t* macrolist_typed_runs()
{
    find_typed_runs();
    return typed_runs;
}

int macrolist_typed_run_count()
{
    return typed_run_count;
}

// Why the file of that name, which the conversion refused as an invalid macro
// file, was refused, as the loader decides it again from the same file: 1 when
// it is shorter than a table, 2 when it holds a whole table that the listing
// writer refused; 0 when it cannot be read at all.
int macrolist_refusal(const char* name)
{
    input_file input;
    if (!open_input_file(input, name))
        return 0;
    table_fault fault;
    const load_result loaded = load_macro_file(input, fault);
    close_input_file(input);
    return loaded == load_result::too_short ? 1 : loaded == load_result::loaded ? 2 : 0;
}

// The same refusal in the words every view gives ("key 59's head 1024 is outside
// the table"); "" when the file cannot be read or is taken.
const char* macrolist_refusal_detail(const char* name)
{
    static char words[FAULT_TEXT_BYTES];
    words[0] = '\0';
    input_file input;
    if (!open_input_file(input, name))
        return words;
    table_fault fault;
    const load_result loaded = load_macro_file(input, fault);
    close_input_file(input);
    if (loaded == load_result::too_short || (loaded == load_result::loaded && !write_listing(fault)))
        describe_table_fault(fault, words);
    return words;
}

// Why a listing that would be the file itself is not made ("Unable to create"),
// in the words of macrolist-check's report.
const char* macrolist_listing_is_the_file()
{
    return LISTING_IS_THE_FILE;
}

// The name of key code k as the table holds it: null for a slot with no entry.
const char* macrolist_key_name(int k)
{
    return k >= 0 && k < KEY_CODES ? key_names[k] : nullptr;
}

// Digests: the page puts up to macrolist_digest_buffer_size bytes at a time in
// the buffer, and adds them to the digest of a slot, started first; finishing
// gives its SHA-256 in lower-case hexadecimal, valid until the next one.
unsigned char* macrolist_digest_buffer()
{
    return digest_buffer;
}

int macrolist_digest_buffer_size()
{
    return DIGEST_BUFFER_BYTES;
}

void macrolist_digest_start(int slot)
{
    if (slot >= 0 && slot < DIGEST_SLOTS)
        sha256_start(digests[slot]);
}

void macrolist_digest_add(int slot, int length)
{
    if (slot >= 0 && slot < DIGEST_SLOTS && length >= 0 && length <= DIGEST_BUFFER_BYTES)
        sha256_add(digests[slot], digest_buffer, static_cast<std::size_t>(length));
}

const char* macrolist_digest_finish(int slot)
{
    if (slot < 0 || slot >= DIGEST_SLOTS)
        return "";
    return hex_of(digests[slot]);
}

// The remnants of the table the last conversion loaded, one it took or a damaged
// one: how many nodes they hold.
int macrolist_remnant_nodes()
{
    find_remnants();
    return remnant_node_count;
}

// Loading a table again from the bytes of it the page kept, one that converts or
// a damaged one: the page puts them in the buffer, then loads them; gives the
// nodes in its remnants.
unsigned char* macrolist_table_buffer()
{
    return table_buffer;
}

int macrolist_load_table()
{
    table_fault fault;
    load_macro_table(table_buffer, MACRO_FILE_BYTES, fault);
    find_remnants();
    return remnant_node_count;
}

// The loaded table's macros and remnants, the members "macros" and "remnants" of
// its record, handed to Module.recordPiece a piece at a time.
void macrolist_record()
{
    write_macro_record(hand_piece);
}

// Writes the remnants of the loaded table as lines (listing/remnant_lines.h);
// then come their bytes, how many, where each line ends and the first node of
// each; how many remnants of NUL bytes alone were counted, not written; and the
// node after each node in its remnant, or -1.
void macrolist_write_remnant_lines()
{
    write_remnant_lines();
}

const unsigned char* macrolist_remnant_bytes()
{
    return remnant_lines_bytes;
}

int macrolist_remnant_length()
{
    return static_cast<int>(remnant_lines_length);
}

int macrolist_remnant_line_count()
{
    return remnant_lines;
}

const std::uint32_t* macrolist_remnant_line_ends()
{
    return remnant_line_ends;
}

const std::int16_t* macrolist_remnant_line_firsts()
{
    return remnant_line_firsts;
}

int macrolist_remnants_not_written()
{
    return remnants_not_written;
}

const std::int16_t* macrolist_remnant_after()
{
    return remnant_after;
}

// The disk reader: the buffer the page puts a range's bytes in (and the first
// bytes of a file it asks looks_like_disk_image about), and how many it holds.
unsigned char* macrolist_disk_buffer()
{
    return disk_buffer;
}

int macrolist_disk_buffer_size()
{
    return static_cast<int>(DISK_REQUEST_MOST_BYTES);
}

// Whether the first length bytes in the buffer look like a disk image.
int macrolist_looks_like_disk_image(int length)
{
    if (length < 0 || static_cast<std::uint32_t>(length) > DISK_REQUEST_MOST_BYTES)
        return 0;
    return looks_like_disk_image(disk_buffer, static_cast<std::size_t>(length)) ? 1 : 0;
}

// Starts reading an image of size bytes (a whole number, exact in a double).
void macrolist_disk_start(double size)
{
    disk_start(reader, size > 0 ? static_cast<std::uint64_t>(size) : 0, disk_file_found_here, nullptr);
}

// The next range to read: 1, and its offset and length then; 0 when done.
int macrolist_disk_next()
{
    return disk_next(reader, disk_asked) ? 1 : 0;
}

double macrolist_disk_request_offset()
{
    return static_cast<double>(disk_asked.offset);
}

int macrolist_disk_request_length()
{
    return static_cast<int>(disk_asked.length);
}

// Hands the reader the first length bytes of the buffer, the range it asked for.
void macrolist_disk_give(int length)
{
    const std::uint32_t given = length < 0 ? 0 : static_cast<std::uint32_t>(length);
    disk_give(reader, disk_buffer, given < DISK_REQUEST_MOST_BYTES ? given : DISK_REQUEST_MOST_BYTES);
}

void macrolist_disk_start_free_space()
{
    disk_start_free_space(reader);
}

// How far the free-space search has come: clusters searched, and in all.
double macrolist_disk_free_space_searched()
{
    std::uint64_t searched = 0, total = 0;
    disk_free_space_progress(reader, searched, total);
    return static_cast<double>(searched);
}

double macrolist_disk_free_space_total()
{
    std::uint64_t searched = 0, total = 0;
    disk_free_space_progress(reader, searched, total);
    return static_cast<double>(total);
}

// What was found so far, as eight numbers (see disk_summary_numbers).
const double* macrolist_disk_summary()
{
    const disk_summary summary = disk_summary_of(reader);
    const double numbers[] = { summary.is_image ? 1.0 : 0.0, summary.image_disk ? 1.0 : 0.0,
                               static_cast<double>(summary.volumes), static_cast<double>(summary.fat_bits_seen),
                               static_cast<double>(summary.files), static_cast<double>(summary.deleted),
                               static_cast<double>(summary.free_space), static_cast<double>(summary.unreadable) };
    std::memcpy(disk_summary_numbers, numbers, sizeof numbers);
    return disk_summary_numbers;
}

// An ImageDisk image's sectors unpacked, which its files' extents point into:
// where, and how many bytes (0 for any other image).
const unsigned char* macrolist_disk_unpacked()
{
    std::size_t length = 0;
    return disk_unpacked_bytes(reader, length);
}

double macrolist_disk_unpacked_length()
{
    std::size_t length = 0;
    disk_unpacked_bytes(reader, length);
    return static_cast<double>(length);
}
}
