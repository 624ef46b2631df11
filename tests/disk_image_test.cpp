/*
 * Checks a reader of FAT disk images by building volumes in memory, editing or damaging them, and
 * comparing the rows it reports with what was put in. A test hands its bytes to read_image, which
 * starts the reader and lets serve answer its requests for ranges; the reader calls keep_file for
 * a file it lists, and that copies the row and its bytes into a reading. The free-space search is
 * a second pass, started once the listing has ended. One reader object is shared by the whole
 * suite and keeps its state after read_image returns, so a test that asks it for unpacked bytes or
 * search progress must do so before the next reading.
 */
#include "disk/disk_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/disk_reader.h"
#include "macro/macro_file.h"
#include "support/fat_image.h"

namespace {

// The reader's storage is large: on the heap here, so that the suite links in a
// web build with its memory as it is.
const std::unique_ptr<disk_reader> reader_storage = std::make_unique<disk_reader>();
disk_reader& reader = *reader_storage;

// A copy of one reported row that outlives the callback: the strings own their text, and bytes
// holds the content gathered from the row's extents. For an entry without a long name of its own
// the tests expect short_name to be empty.
struct found_file {
    std::string path;
    std::string short_name;
    disk_found found;
    std::uint64_t size;
    bool readable;
    std::string detail;
    std::vector<unsigned char> bytes;
};

// The outcome of one read_image call. The rows stand in the order the reader reported them, which
// some tests rely on.
struct reading {
    std::vector<found_file> files;
    disk_summary summary;
    // Counted over the listing and the free-space search together, so the bound given to
    // read_image covers their sum.
    std::uint64_t requests = 0;
    bool ended = false;  // disk_next said the listing was done within the bound
};

// What keep_file needs, passed through the reader as its void* context. It points at locals of
// read_image and at the caller's image, so it holds only while that call runs.
struct driver {
    const std::vector<unsigned char>* image;
    reading* out;
};

// Turns a reported row into a found_file. Extents are offsets into the unpacked sectors when the
// reader has unpacked an image, and into the image's own bytes otherwise, so the right buffer and
// its length are picked first.
void keep_file(const disk_file& file, void* context)
{
    const driver& d = *static_cast<const driver*>(context);
    found_file kept{file.path, file.short_name, file.found, file.size, file.readable, file.detail, {}};
    std::size_t unpacked_length = 0;
    const unsigned char* unpacked = disk_unpacked_bytes(reader, unpacked_length);
    const unsigned char* bytes = unpacked != nullptr ? unpacked : d.image->data();
    const std::size_t length = unpacked != nullptr ? unpacked_length : d.image->size();
    for (int e = 0; e < file.extent_count; ++e) {
        const disk_extent extent = file.extents[e];
        // A failed EXPECT does not stop the function, so the same condition is tested again below
        // before the copy; without that, a wrong extent would read past the buffer.
        EXPECT_LE(extent.offset + extent.length, length) << file.path;
        if (extent.offset + extent.length <= length)
            kept.bytes.insert(kept.bytes.end(), bytes + extent.offset, bytes + extent.offset + extent.length);
    }
    // A readable file's extents must add up to its size exactly, which also catches a last cluster
    // handed over whole. An unreadable row makes no such promise.
    if (file.readable) {
        EXPECT_EQ(kept.bytes.size(), file.size) << file.path;
    }
    d.out->files.push_back(kept);
}

// Serves every request from the image, checking it, until the reader is done or
// has asked more than most_requests times. give_part: of each request, the
// share of bytes handed over (1: all), as a read that comes back short.
void serve(const std::vector<unsigned char>& image, reading& out, std::uint64_t most_requests, double give_part)
{
    disk_request request;
    // The test is made before each request, so a bound of 2 lets three requests through: the loop
    // is entered at counts 0, 1 and 2 and left at 3, with ended still false.
    while (out.requests <= most_requests) {
        if (!disk_next(reader, request)) {
            out.ended = true;
            return;
        }
        ++out.requests;
        // The checks on every request: it asks for something, keeps to the agreed largest size,
        // and lies inside the image.
        EXPECT_GT(request.length, 0u);
        EXPECT_LE(request.length, DISK_REQUEST_MOST_BYTES);
        EXPECT_LE(request.offset + request.length, image.size());
        // Returning here keeps disk_give from being handed bytes past the vector. As ended stays
        // false, a test that asserts it fails too.
        if (request.offset + request.length > image.size())
            return;
        // The first sector comes whole, so that the image is known.
        const auto given = request.offset == 0 ? request.length
                                               : static_cast<std::uint32_t>(request.length * give_part);
        // At a share of 0.5 a request for 1024 bytes away from the image's start is given 512, and
        // the reader is told that shorter count.
        disk_give(reader, image.data() + request.offset, given);
    }
}

// Runs the whole exchange for one image: start, listing, then the free-space search if asked for
// and if the listing ended within the bound. The defaults suit a plain listing; tests that search
// free space pass a higher bound or a deliberate one.
reading read_image(const std::vector<unsigned char>& image, bool free_space = false,
                   std::uint64_t most_requests = 10000, double give_part = 1)
{
    reading out;
    driver d{&image, &out};
    disk_start(reader, image.size(), keep_file, &d);
    serve(image, out, most_requests, give_part);
    if (free_space && out.ended) {
        // Cleared so that ended speaks for the second pass: a search that runs out of requests
        // must not pass for finished because the listing was.
        out.ended = false;
        disk_start_free_space(reader);
        serve(image, out, most_requests, give_part);
    }
    // Taken last, so that the counts include what the free-space search found.
    out.summary = disk_summary_of(reader);
    return out;
}

// Finds a row by its exact path, marks such as " <deleted>" included. Gives the first match in
// listing order, or null; the pointer leads into the reading and is good only as long as that
// lives.
const found_file* file_named(const reading& r, const std::string& path)
{
    for (const found_file& f : r.files)
        if (f.path == path)
            return &f;
    return nullptr;
}

// The rows as text for SCOPED_TRACE, so that a failed check shows what the reader did list. Tests
// therefore set the trace after the reading.
std::string paths_of(const reading& r)
{
    std::string all;
    for (const found_file& f : r.files)
        all += "\n  " + f.path + " [" + f.detail + "]";
    return all;
}

// Bytes that differ from cluster to cluster, so that a wrong cluster shows.
std::vector<unsigned char> pattern(std::size_t size, unsigned seed)
{
    std::vector<unsigned char> bytes(size);
    // The standard fixes the sequence of mt19937, so the same size and seed give the same bytes on
    // every platform. Tests use this to call pattern again for the expected bytes instead of
    // keeping the first vector.
    std::mt19937 random(seed);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// A key macro table: f1 types "dir" and enter, the other keys NO_MACRO.
std::vector<unsigned char> key_table()
{
    // The table starts with a two-byte value for each key, low byte first, giving the index of the
    // key's first node. The nodes start at byte 512, four bytes each: a two-byte value, then the
    // two-byte index of the next node.
    std::vector<unsigned char> bytes(MACRO_FILE_BYTES, 0);
    for (int key = 0; key < KEY_CODES; ++key) {
        bytes[2 * key] = NO_MACRO & 0xFF;
        bytes[2 * key + 1] = NO_MACRO >> 8;
    }
    // Values take two bytes: 256 + 28 is 284, or 0x011C, stored as 0x1C 0x01.
    const int values[] = {'d', 'i', 'r', 256 + 28};
    // Key 59 starts at node 0, the first of the four written below.
    bytes[2 * 59] = 0;
    bytes[2 * 59 + 1] = 0;
    for (int i = 0; i < 4; ++i) {
        // The last node's next is -1, stored as 0xFF 0xFF. Node 0, for 'd', becomes 0x64 0x00 0x01
        // 0x00.
        const int next = i == 3 ? -1 : i + 1;
        bytes[512 + 4 * i] = static_cast<unsigned char>(values[i]);
        bytes[512 + 4 * i + 1] = static_cast<unsigned char>(values[i] >> 8);
        bytes[512 + 4 * i + 2] = static_cast<unsigned char>(next);
        bytes[512 + 4 * i + 3] = static_cast<unsigned char>(next >> 8);
    }
    return bytes;
}

// The arguments of make_fat_volume. The FAT width has to agree with the cluster count that the two
// other numbers lead to.
struct volume_size {
    int fat_bits;
    std::uint32_t sectors;
    std::uint32_t sectors_per_cluster;
};

// One volume for each FAT type. 2880 sectors cannot reach 4085 clusters, so FAT12; 16384 sectors
// at 2 a cluster give at most 8192, so FAT16; 70000 at 1 leave more than 65525 after the FATs are
// taken off, so FAT32.
const volume_size volume_sizes[] = {{12, 2880, 1}, {16, 16384, 2}, {32, 70000, 1}};

}  // namespace

// The basic case: nested folders, an empty file, a file ending inside a cluster and a fragmented
// one, on each FAT type. A reader that took a file's clusters as contiguous would fail on
// SPLIT.DAT.
TEST(DiskImage, ListsTheFilesOfEachFatTypeWithTheBytesOfTheirChains)
{
    for (const volume_size& size : volume_sizes) {
        fat_image volume = make_fat_volume(size.fat_bits, size.sectors, size.sectors_per_cluster);
        const fat_folder root = root_folder(volume);
        const std::vector<unsigned char> keys = key_table();
        // Three clusters and 100 bytes, so that the fourth cluster is used in part and the reader
        // has to cut it at the file's size.
        const std::vector<unsigned char> big = pattern(3 * volume.cluster_bytes + 100, 1);
        add_file(volume, root, "KEYS.BIN", keys);
        add_file(volume, root, "EMPTY.TXT", {});
        const fat_folder util = add_folder(volume, root, "UTIL");
        const fat_folder deeper = add_folder(volume, util, "DEEPER");
        add_file(volume, deeper, "BIG.DAT", big);
        // A file in two pieces: its first cluster, another file's, then its second.
        const std::vector<unsigned char> split = pattern(2 * volume.cluster_bytes, 2);
        // Written at first with half its bytes, so that it takes a single cluster; the chain and
        // the size are extended by hand below.
        const std::uint32_t first = add_file(volume, util, "SPLIT.DAT",
                                             {split.begin(), split.begin() + volume.cluster_bytes});
        // Must come between the two allocations for SPLIT.DAT: it takes the cluster after the
        // first piece, and so the second piece cannot be next to it.
        add_file(volume, util, "BETWEEN.DAT", pattern(10, 3));
        const std::uint32_t second = allocate_clusters(volume, 1);
        // Replaces the end mark of the first cluster with a link to the second. Without it the
        // chain would be too short for the size set below.
        set_fat_entry(volume, first, second);
        std::copy(split.begin() + volume.cluster_bytes, split.end(),
                  volume.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(volume, second)));
        // A directory entry holds the file's size in bytes 28 to 31, low byte first. The sizes
        // here fit in 16 bits, so the upper two bytes stay as they are: 1024 is written as 0x00
        // 0x04.
        const std::uint64_t entry = entry_offset(volume, util, "SPLIT.DAT");
        volume.bytes[entry + 28] = static_cast<unsigned char>(split.size());
        volume.bytes[entry + 29] = static_cast<unsigned char>(split.size() >> 8);

        const reading r = read_image(volume.bytes);
        SCOPED_TRACE("FAT" + std::to_string(size.fat_bits) + paths_of(r));
        ASSERT_TRUE(r.ended);
        EXPECT_TRUE(r.summary.is_image);
        EXPECT_EQ(r.summary.volumes, 1);
        // fat_bits_seen is a set of flags, 1 for FAT12, 2 for FAT16 and 4 for FAT32, so that a
        // disk with several volumes can report more than one.
        EXPECT_EQ(r.summary.fat_bits_seen, size.fat_bits == 12 ? 1 : size.fat_bits == 16 ? 2 : 4);
        const struct {
            const char* path;
            std::vector<unsigned char> bytes;
        } expected[] = {
            {"KEYS.BIN", keys},
            {"EMPTY.TXT", {}},
            {"UTIL/DEEPER/BIG.DAT", big},
            {"UTIL/SPLIT.DAT", split},
            {"UTIL/BETWEEN.DAT", pattern(10, 3)},
        };
        // Five rows: the folders UTIL and DEEPER show up in the paths but are no rows of their
        // own. An ASSERT, as the checks by name mean little if the count is off.
        ASSERT_EQ(r.files.size(), std::size(expected));
        EXPECT_EQ(r.summary.files, std::size(expected));
        EXPECT_EQ(r.summary.unreadable, 0u);
        for (const auto& e : expected) {
            const found_file* f = file_named(r, e.path);
            ASSERT_NE(f, nullptr) << e.path;
            EXPECT_EQ(f->found, disk_found::directory);
            EXPECT_TRUE(f->readable) << e.path << ": " << f->detail;
            // A sound file has nothing to explain, so its detail is empty. Other tests look there
            // for the reason a row is doubtful or unreadable.
            EXPECT_EQ(f->detail, "");
            EXPECT_EQ(f->size, e.bytes.size());
            // Compared inside EXPECT_TRUE, so a mismatch prints the path rather than the contents
            // of two byte vectors.
            EXPECT_TRUE(f->bytes == e.bytes) << e.path;
        }
    }
}

// Covers where a row's name comes from: long-name pieces, the 8.3 name, its case flags, and bytes
// outside ASCII turned into UTF-8. Each entry is written in a regular form first, and some are
// then altered in place.
TEST(DiskImage, NamesEntriesByTheirLongNamesWhereTheChecksumHolds)
{
    fat_image volume = make_fat_volume(12, 2880, 1);
    const fat_folder root = root_folder(volume);
    add_file(volume, root, "KEYSOF~1.BIN", pattern(5, 1), "Keys of mine.bin");
    add_file(volume, root, "TASTEN~1.BIN", pattern(5, 2), "Tastenbelegung für F1 und F2.bin");
    const fat_folder folder = add_folder(volume, root, "MYMACR~1", "My macros");
    add_file(volume, folder, "A.BIN", pattern(5, 3));
    // A long name whose checksum is another 8.3 name's is not this entry's.
    add_file(volume, root, "OTHER.BIN", pattern(5, 4), "Not its name.bin");
    // Changes the second letter of the 8.3 name. The checksum in the long name's pieces was made
    // from OTHER.BIN, so it no longer fits and the row must fall back to the 8.3 name.
    volume.bytes[entry_offset(volume, root, "OTHER.BIN") + 1] = 'X';  // "OXHER.BIN" now
    // Lower case by the case byte, as written for names in lower case with no long name.
    add_file(volume, root, "README.TXT", pattern(5, 5));
    // Byte 12 of an entry carries the case flags: 0x08 for a name in lower case and 0x10 for the
    // extension. With both set, README.TXT is shown as readme.txt.
    volume.bytes[entry_offset(volume, root, "README.TXT") + 12] = 0x18;
    // A byte of code page 437 in an 8.3 name, and a first byte 0xE5 kept as 0x05.
    add_file(volume, root, "MEN\x81.BIN", pattern(5, 6));
    // The literal is split because a hex escape takes in every hex digit after it: in one piece,
    // \x05 would run on into A, B and C. 0xE5 as a first byte marks a deleted entry, which is why
    // a real one is stored as 0x05.
    add_file(volume, root, "\x05" "ABC.BIN", pattern(5, 7));

    const reading r = read_image(volume.bytes);
    SCOPED_TRACE(paths_of(r));
    // short_name is filled where a long name replaced the entry's own 8.3 name. A.BIN has none,
    // although the folder it lies in has a long name.
    const struct {
        const char* path;
        const char* short_name;
    } expected[] = {
        {"Keys of mine.bin", "KEYSOF~1.BIN"},
        {"Tastenbelegung für F1 und F2.bin", "TASTEN~1.BIN"},
        {"My macros/A.BIN", ""},
        {"OXHER.BIN", ""},
        {"readme.txt", ""},
        {"MENü.BIN", ""},
        {"σABC.BIN", ""},
    };
    ASSERT_EQ(r.files.size(), std::size(expected));
    for (const auto& e : expected) {
        const found_file* f = file_named(r, e.path);
        ASSERT_NE(f, nullptr) << e.path;
        EXPECT_EQ(f->short_name, e.short_name);
    }
}

// Six nested folders of 200-byte names make 6 * 201 = 1206 bytes of path before the file's name,
// more than the room a path has.
TEST(DiskImage, CutsAPathTooLongForItsRoomAtACharacterAndMarksIt)
{
    fat_image volume = make_fat_volume(12, 2880, 1);
    fat_folder folder = root_folder(volume);
    std::string long_name;
    for (int i = 0; i < 100; ++i)
        long_name += "\xC3\xBC";  // ü
    for (int depth = 0; depth < 6; ++depth)
        folder = add_folder(volume, folder, "DEEP" + std::to_string(depth), long_name);
    add_file(volume, folder, "KEYS.BIN", key_table());

    const reading r = read_image(volume.bytes);
    ASSERT_EQ(r.files.size(), 1u);
    const std::string& path = r.files[0].path;
    // The last byte of the room is not available to the text. The cut may leave up to four further
    // bytes unused, since a two-byte character that does not fit is dropped whole.
    EXPECT_LE(path.size(), DISK_PATH_BYTES - 1);
    EXPECT_GE(path.size(), DISK_PATH_BYTES - 5);
    // The UTF-8 bytes of an ellipsis, three in all.
    const std::string mark = "\xE2\x80\xA6";
    // Guards the subtractions below: on a path shorter than the mark, size() - 3 would wrap round
    // and substr would throw. It also makes sure that before is not empty when back() is called.
    ASSERT_GT(path.size(), mark.size());
    EXPECT_EQ(path.substr(path.size() - mark.size()), mark);
    // Before the mark, whole characters of the folders' names and their slashes.
    const std::string before = path.substr(0, path.size() - mark.size());
    std::string whole;
    for (int depth = 0; depth < 6; ++depth)
        whole += long_name + "/";
    // What precedes the mark must be a plain prefix of the full path, with nothing skipped or
    // rewritten.
    EXPECT_EQ(whole.substr(0, before.size()), before);
    // 0xC3 is the first of the two bytes of ü. A text ending in it would have been cut through a
    // character.
    EXPECT_NE(static_cast<unsigned char>(before.back()), 0xC3);
}

// Deleting an entry marks it and frees its clusters but leaves the data, so a deleted file can be
// read as long as nothing was written over it. The volume holds five deleted files, four with
// their data untouched and one partly overwritten.
TEST(DiskImage, ListsDeletedFilesWholeWhereTheirClustersAreFreeAndSaysWhereTheyAreNot)
{
    fat_image volume = make_fat_volume(16, 16384, 2);
    const fat_folder root = root_folder(volume);
    const std::vector<unsigned char> keys = key_table();
    const std::vector<unsigned char> other = pattern(3000, 7);
    add_file(volume, root, "KEYS.BIN", keys);
    // The bytes stay where they are: the next add_file goes on from next_cluster and does not
    // return to the clusters freed here.
    delete_entry(volume, root, "KEYS.BIN");
    add_file(volume, root, "KEYS.BIN", pattern(100, 8));  // a new one, elsewhere
    delete_entry(volume, root, "KEYS.BIN");
    add_file(volume, root, "KEYSOF~1.BIN", other, "Keys of mine.bin");
    delete_entry(volume, root, "KEYSOF~1.BIN");
    // A deleted long name whose first piece (its end) a later entry took.
    add_file(volume, root, "KEYSAN~1.BIN", pattern(10, 11), "Keys and more keys.bin");
    // The name has 22 characters and a piece holds 13, so two pieces of 32 bytes stand before the
    // 8.3 entry. The one 64 bytes back comes first on disk and holds the name's end.
    const std::uint64_t taken_piece = entry_offset(volume, root, "KEYSAN~1.BIN") - 64;
    delete_entry(volume, root, "KEYSAN~1.BIN");
    // Writes the 11 name bytes and the attribute 0x20 of an ordinary file over that piece, which
    // makes it a live entry. The long name has now lost its end, so the deleted entry must be
    // listed by its 8.3 name.
    std::memcpy(&volume.bytes[taken_piece], "LATER   BIN\x20", 12);
    // A deleted file whose second cluster a live one took.
    const std::uint32_t overwritten = add_file(volume, root, "OLD.BIN", pattern(3 * volume.cluster_bytes, 9));
    delete_entry(volume, root, "OLD.BIN");
    // Takes the allocator back to the second of OLD.BIN's three clusters, so that NEW.BIN, one
    // cluster long, lands on it.
    volume.next_cluster = overwritten + 1;
    add_file(volume, root, "NEW.BIN", pattern(10, 10));

    const reading r = read_image(volume.bytes);
    SCOPED_TRACE(paths_of(r));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.summary.deleted, 5u);
    // The live ones are LATER.BIN, made by the memcpy above, and NEW.BIN.
    EXPECT_EQ(r.summary.files, 2u);
    EXPECT_NE(file_named(r, "_EYSAN~1.BIN <deleted>"), nullptr);
    // Both deleted entries are called KEYS.BIN and have lost their first letter, so their paths
    // would be the same. The second in the listing gets a number to keep paths distinct.
    const found_file* first = file_named(r, "_EYS.BIN <deleted>");
    const found_file* second = file_named(r, "_EYS.BIN <deleted 2>");
    const found_file* long_named = file_named(r, "Keys of mine.bin <deleted>");
    const found_file* old = file_named(r, "_LD.BIN <deleted>");
    // All four are dereferenced below, so a missing one has to stop the test here.
    ASSERT_TRUE(first != nullptr && second != nullptr && long_named != nullptr && old != nullptr);
    for (const found_file* f : {first, second, long_named}) {
        EXPECT_EQ(f->found, disk_found::deleted);
        EXPECT_TRUE(f->readable);
        EXPECT_NE(f->detail.find("the FAT marks those clusters free: likely whole"), std::string::npos) << f->detail;
    }
    EXPECT_TRUE(first->bytes == keys);
    EXPECT_TRUE(second->bytes == pattern(100, 8));
    EXPECT_TRUE(long_named->bytes == other);
    EXPECT_EQ(long_named->short_name, "_EYSOF~1.BIN");
    // One cluster in use by another file is enough to withhold the file: no partial bytes are
    // given, and the detail names the cluster in the way.
    EXPECT_FALSE(old->readable);
    EXPECT_TRUE(old->bytes.empty());
    EXPECT_EQ(old->detail, "from its first cluster " + std::to_string(overwritten) +
                               ", contiguous, for its size; cluster " + std::to_string(overwritten + 1) +
                               " is in use by another file: likely overwritten");
}

// Three deleted entries with long names, in a subfolder, with a first letter outside ASCII, and on
// a folder. The files are 700 bytes long, so on 512-byte clusters each needs a second cluster,
// which has to be taken as the one after the first.
TEST(DiskImage, GivesADeletedEntrysLongNameWholeAndItsShortNameWithoutItsFirstLetter)
{
    // Deleting an entry overwrites the first byte of its 8.3 name only: its long
    // name's pieces keep every letter.
    fat_image volume = make_fat_volume(12, 2880, 1);
    const fat_folder root = root_folder(volume);
    const fat_folder util = add_folder(volume, root, "UTIL");
    add_file(volume, util, "LONGER~1.BIN", pattern(700, 1), "longer name, deleted.bin");
    delete_entry(volume, util, "LONGER~1.BIN");
    // 0x9A is Ü in code page 437. The literal is split here too, as B and E would count as digits
    // of the hex escape.
    add_file(volume, root, "\x9A" "BERSI~1.BIN", pattern(700, 2), "Übersicht der Tasten.bin");
    delete_entry(volume, root, "\x9A" "BERSI~1.BIN");
    const fat_folder old = add_folder(volume, root, "OLDMAC~1", "Old macros");
    add_file(volume, old, "KEYS.BIN", pattern(700, 3));
    // The file is deleted before its folder, as a real deletion would do, so that both levels
    // carry the mark.
    delete_entry(volume, old, "KEYS.BIN");
    delete_entry(volume, root, "OLDMAC~1");

    const reading r = read_image(volume.bytes);
    SCOPED_TRACE(paths_of(r));
    ASSERT_TRUE(r.ended);
    const struct {
        const char* path;
        const char* short_name;
        unsigned seed;
    } expected[] = {
        {"UTIL/longer name, deleted.bin <deleted>", "_ONGER~1.BIN", 1},
        {"Übersicht der Tasten.bin <deleted>", "_BERSI~1.BIN", 2},
        {"Old macros <deleted>/_EYS.BIN <deleted>", "", 3},
    };
    ASSERT_EQ(r.files.size(), std::size(expected));
    for (const auto& e : expected) {
        const found_file* f = file_named(r, e.path);
        ASSERT_NE(f, nullptr) << e.path;
        EXPECT_EQ(f->found, disk_found::deleted);
        EXPECT_EQ(f->short_name, e.short_name);
        EXPECT_TRUE(f->bytes == pattern(700, e.seed)) << e.path;
    }
}

// A deleted folder has no chain left in the FAT, so its entries have to be found from its first
// cluster onwards. The test covers one that fits a cluster, one that runs into a second, and one
// whose cluster was reused, on each FAT type.
TEST(DiskImage, WalksADeletedFolderWhoseClustersAreFree)
{
    for (const volume_size& size : volume_sizes) {
        fat_image volume = make_fat_volume(size.fat_bits, size.sectors, size.sectors_per_cluster);
        const fat_folder root = root_folder(volume);
        const fat_folder old = add_folder(volume, root, "OLDDIR");
        const std::vector<unsigned char> keys = key_table();
        add_file(volume, old, "KEYS.BIN", keys);
        add_file(volume, old, "GONE.BIN", pattern(20, 1));
        delete_entry(volume, old, "GONE.BIN");
        delete_entry(volume, old, "KEYS.BIN");
        delete_entry(volume, root, "OLDDIR");
        // A deleted folder of two clusters, its first full, and beside it another.
        const fat_folder full = add_folder(volume, root, "FULL");
        // A directory entry takes 32 bytes: 16 to a cluster of 512 bytes, 32 to one of 1024.
        const std::uint32_t entries = volume.cluster_bytes / 32;
        // Starts at 2 because a folder's first two slots hold "." and "..". With 16 entries a
        // cluster, F2 to F15 fill the first cluster and F16 becomes the first entry of the second.
        for (std::uint32_t i = 2; i < entries + 1; ++i) {
            // Put together a piece at a time: MinGW-w64's g++ 12 warns, wrongly,
            // of overlapping copies in "F" + std::to_string(i).
            std::string name = "F";
            name += std::to_string(i);
            name += ".BIN";
            add_file(volume, full, name, {});
        }
        const fat_folder beside = add_folder(volume, root, "BESIDE");
        // This file and those in FULL are not deleted themselves, so in the listing the folder
        // part alone carries the mark.
        add_file(volume, beside, "B.BIN", {});
        delete_entry(volume, root, "FULL");
        delete_entry(volume, root, "BESIDE");
        // A second deleted folder whose cluster a live file took.
        const fat_folder reused = add_folder(volume, root, "REUSED");
        delete_entry(volume, root, "REUSED");
        // Gives the freed cluster of REUSED to TAKER.BIN, which is exactly one cluster long. What
        // stands there now is file data and must not be read as directory entries.
        volume.next_cluster = reused.first_cluster;
        add_file(volume, root, "TAKER.BIN", pattern(volume.cluster_bytes, 2));

        const reading r = read_image(volume.bytes);
        SCOPED_TRACE("FAT" + std::to_string(size.fat_bits) + paths_of(r));
        ASSERT_TRUE(r.ended);
        const found_file* keys_file = file_named(r, "_LDDIR <deleted>/_EYS.BIN <deleted>");
        const found_file* gone = file_named(r, "_LDDIR <deleted>/_ONE.BIN <deleted>");
        ASSERT_TRUE(keys_file != nullptr && gone != nullptr);
        EXPECT_TRUE(keys_file->readable);
        EXPECT_TRUE(keys_file->bytes == keys);
        EXPECT_TRUE(gone->bytes == pattern(20, 1));
        const found_file* reused_row = file_named(r, "_EUSED <deleted>");
        ASSERT_NE(reused_row, nullptr);
        // A folder that cannot be walked is still reported, as a metadata row whose detail tells
        // why, instead of vanishing from the listing.
        EXPECT_EQ(reused_row->found, disk_found::metadata);
        EXPECT_NE(reused_row->detail.find("is in use by another file: likely overwritten"), std::string::npos);
        // FULL's entries go on into its second cluster, free and next to its
        // first; BESIDE, in the cluster after that, is read as a folder of its own.
        EXPECT_NE(file_named(r, "_ULL <deleted>/F" + std::to_string(entries) + ".BIN"), nullptr);
        EXPECT_NE(file_named(r, "_ESIDE <deleted>/B.BIN"), nullptr);
        // With 16 entries a cluster, 20 rows: 15 files in FULL, two in OLDDIR, B.BIN, TAKER.BIN
        // and the row for REUSED. An entry read twice or garbage taken for entries would raise the
        // count.
        EXPECT_EQ(r.files.size(), 4u + entries);
    }
}

// Plants key tables in free clusters and checks that the search reports those and no others: not
// the one its deleted entry already gave, not the live one, and not blocks that merely look empty.
TEST(DiskImage, FindsTablesInFreeClustersOnceEach)
{
    for (const volume_size& size : volume_sizes) {
        fat_image volume = make_fat_volume(size.fat_bits, size.sectors, size.sectors_per_cluster);
        const fat_folder root = root_folder(volume);
        const std::vector<unsigned char> keys = key_table();
        // A deleted table, found by its entry, not again in free space.
        const std::uint32_t deleted_at = add_file(volume, root, "KEYS.BIN", keys);
        delete_entry(volume, root, "KEYS.BIN");
        // A live table, in no free cluster.
        add_file(volume, root, "LIVE.BIN", keys);
        // A table no entry names, some clusters on; and free clusters of 0xFF
        // and of zeros, which look like empty tables but are none.
        const std::uint32_t lost = volume.next_cluster + 5;
        std::copy(keys.begin(), keys.end(),
                  volume.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(volume, lost)));
        std::fill_n(volume.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(volume, lost + 20)),
                    MACRO_FILE_BYTES, 0xFF);
        // A table in which two keys share one macro's nodes, as the converter
        // takes it.
        std::vector<unsigned char> shared = keys;
        // Key 60 now starts at node 0 as key 59 does, so both lead into the same four nodes. A
        // check that refused a node reached twice would miss this table.
        shared[2 * 60] = 0;
        shared[2 * 60 + 1] = 0;
        std::copy(shared.begin(), shared.end(),
                  volume.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(volume, lost + 10)));
        // Where the run of free clusters is longer than a request, a table across
        // the end of the first request's clusters.
        std::vector<std::uint32_t> expected = {lost, lost + 10};
        std::vector<const std::vector<unsigned char>*> expected_bytes = {&keys, &shared};
        // The first cluster after a request of the largest size that starts where the last run of
        // free clusters begins.
        const std::uint32_t request_end = volume.next_cluster + DISK_REQUEST_MOST_BYTES / volume.cluster_bytes;
        // Leaves 20 clusters of room, so that the table fits in the volume. Smaller volumes skip
        // this case and expect two tables.
        if (request_end + 20 < volume.clusters) {
            // Two clusters before the end of the request, so that the table's first part comes
            // with one request and the rest with the next. A search that looked at each request by
            // itself would miss it.
            expected.push_back(request_end - 2);
            expected_bytes.push_back(&keys);
            std::copy(keys.begin(), keys.end(),
                      volume.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(volume, request_end - 2)));
        }

        const reading r = read_image(volume.bytes, true, 100000);
        SCOPED_TRACE("FAT" + std::to_string(size.fat_bits) + paths_of(r));
        ASSERT_TRUE(r.ended);
        std::vector<const found_file*> tables;
        for (const found_file& f : r.files)
            if (f.found == disk_found::free_space)
                tables.push_back(&f);
        // The count is what shows that the live table, the deleted one and the blank blocks were
        // left out; the loop below checks just the tables that should be there.
        ASSERT_EQ(tables.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(tables[i]->path, "<free space>/cluster " + std::to_string(expected[i]));
            EXPECT_TRUE(tables[i]->bytes == *expected_bytes[i]);
        }
        EXPECT_EQ(r.summary.free_space, expected.size());
        const found_file* deleted = file_named(r, "_EYS.BIN <deleted>");
        ASSERT_NE(deleted, nullptr);
        // The deleted table is accounted for by its directory entry, with its first cluster in the
        // detail.
        EXPECT_NE(deleted->detail.find("cluster " + std::to_string(deleted_at)), std::string::npos);
        std::uint64_t searched = 0;
        std::uint64_t total = 0;
        // Asks the shared reader about the reading just made, so no other read_image may come in
        // between.
        disk_free_space_progress(reader, searched, total);
        EXPECT_EQ(searched, total);
        std::uint64_t free_clusters = 0;
        // Clusters are numbered from 2, so a volume of 3 clusters has 2, 3 and 4. An entry of 0
        // means free.
        for (std::uint32_t c = 2; c - 2 < volume.clusters; ++c)
            free_clusters += fat_entry_of(volume, c) == 0;
        // Progress is counted in free clusters as the FAT gives them, those of the deleted file
        // included, although its table is not reported again.
        EXPECT_EQ(total, free_clusters);
    }
}

// The search runs after both volumes are listed, so it has to go back to the FAT of each. If it
// used one FAT for both, it would report a live table as lost.
TEST(DiskImage, SearchesTheFreeClustersOfEachVolumeOfAnMbrDiskByItsOwnFat)
{
    // Two floppies of the same size, so that their FATs are as long: a live table
    // in each sits at clusters the other volume's FAT marks free, and a table no
    // entry names lies in free clusters of each.
    const std::vector<unsigned char> keys = key_table();
    fat_image first = make_fat_volume(12, 2880, 1);
    const std::uint32_t first_live = add_file(first, root_folder(first), "LIVE.BIN", keys);
    fat_image second = make_fat_volume(12, 2880, 1);
    // Moves the second volume's files ten clusters beyond the first's, so that the clusters of the
    // two live tables do not overlap.
    second.next_cluster = first.next_cluster + 10;
    const std::uint32_t second_live = add_file(second, root_folder(second), "LIVE.BIN", keys);
    // The premise of the test: each live table lies at clusters the other FAT calls free. If the
    // layout changed and this failed, the checks below would prove nothing.
    ASSERT_EQ(fat_entry_of(second, first_live), 0u);
    ASSERT_EQ(fat_entry_of(first, second_live), 0u);
    // Beyond the files of both volumes, so the cluster is free in either FAT. The second lost
    // table lies 20 further on, which gives each partition a row with its own cluster number.
    const std::uint32_t first_lost = second.next_cluster + 10;
    const std::uint32_t second_lost = first_lost + 20;
    std::copy(keys.begin(), keys.end(),
              first.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(first, first_lost)));
    std::copy(keys.begin(), keys.end(),
              second.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(second, second_lost)));
    std::vector<unsigned char> disk(std::size_t{63 + 2 * 2880} * 512, 0);
    // Each entry is slot, type, first sector and number of sectors. The volumes follow each other
    // directly after the first 63 sectors, at 63 and 2943, and the disk has 5823 sectors in all.
    write_partition_table(disk, 0, {{0, 0x01, 63, 2880}, {1, 0x01, 63 + 2880, 2880}});
    place_volume(disk, 63, first);
    place_volume(disk, 63 + 2880, second);

    const reading r = read_image(disk, true, 100000);
    SCOPED_TRACE(paths_of(r));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.summary.volumes, 2);
    std::vector<std::string> tables;
    for (const found_file& f : r.files)
        if (f.found == disk_found::free_space) {
            tables.push_back(f.path);
            EXPECT_TRUE(f.bytes == keys) << f.path;
        }
    const std::vector<std::string> expected = {"partition 1/<free space>/cluster " + std::to_string(first_lost),
                                               "partition 2/<free space>/cluster " + std::to_string(second_lost)};
    // Compared as whole lists, so the order matters as well: the first partition's table comes
    // before the second's.
    EXPECT_EQ(tables, expected);
    std::uint64_t searched = 0;
    std::uint64_t total = 0;
    disk_free_space_progress(reader, searched, total);
    EXPECT_EQ(searched, total);
}

// A disk with a primary FAT16 partition, an extended one holding two logical volumes, a Linux one
// and a hidden FAT12 one. Each FAT volume has one file with its own seed, so a volume read at the
// wrong place shows in the bytes.
TEST(DiskImage, ReadsThePrimaryAndLogicalPartitionsOfAnMbrDisk)
{
    fat_image first = make_fat_volume(16, 16384, 2);
    add_file(first, root_folder(first), "A.BIN", pattern(700, 1));
    fat_image logical_one = make_fat_volume(12, 2880, 1);
    add_file(logical_one, root_folder(logical_one), "B.BIN", pattern(700, 2));
    fat_image logical_two = make_fat_volume(12, 2880, 1);
    add_file(logical_two, root_folder(logical_two), "C.BIN", pattern(700, 3));
    fat_image hidden = make_fat_volume(12, 2880, 1);
    add_file(hidden, root_folder(hidden), "D.BIN", pattern(700, 4));

    // Sectors: 63 first (16384), extended from 16447 (2 * (63 + 2880)), a Linux
    // partition, a hidden FAT one.
    const std::uint32_t extended = 63 + 16384;
    const std::uint32_t linux_start = extended + 2 * (63 + 2880);
    const std::uint32_t hidden_start = linux_start + 100;
    std::vector<unsigned char> disk(std::size_t{hidden_start + 2880} * 512, 0);
    // The types are 0x06 for FAT16, 0x0F for an extended partition, 0x83 for Linux and 0x11 for a
    // hidden FAT12.
    write_partition_table(disk, 0, {{0, 0x06, 63, 16384}, {1, 0x0F, extended, 2 * (63 + 2880)},
                                    {2, 0x83, linux_start, 100}, {3, 0x11, hidden_start, 2880}});
    // The two entries count from different places. A logical volume's start is relative to the
    // table that names it, while the link to the next table is relative to the extended
    // partition's start: 16447 + 2943 = 19390.
    write_partition_table(disk, extended, {{0, 0x01, 63, 2880}, {1, 0x05, 63 + 2880, 63 + 2880}});
    write_partition_table(disk, extended + 63 + 2880, {{0, 0x01, 63, 2880}});
    place_volume(disk, 63, first);
    place_volume(disk, extended + 63, logical_one);
    place_volume(disk, extended + 63 + 2880 + 63, logical_two);
    place_volume(disk, hidden_start, hidden);

    const reading r = read_image(disk);
    SCOPED_TRACE(paths_of(r));
    ASSERT_TRUE(r.ended);
    // The Linux partition is passed over, without a volume and without a row.
    EXPECT_EQ(r.summary.volumes, 4);
    // Flags 1 and 2 together, for the FAT12 and FAT16 volumes on the same disk.
    EXPECT_EQ(r.summary.fat_bits_seen, 3);
    ASSERT_EQ(r.files.size(), 4u);
    const struct {
        const char* path;
        unsigned seed;
    } expected[] = {{"partition 1/A.BIN", 1}, {"partition 5/B.BIN", 2}, {"partition 6/C.BIN", 3},
                    {"partition 4/D.BIN", 4}};
    for (const auto& e : expected) {
        const found_file* f = file_named(r, e.path);
        ASSERT_NE(f, nullptr) << e.path;
        EXPECT_TRUE(f->bytes == pattern(700, e.seed)) << e.path;
    }
}

// Packs a floppy in two ways as an ImageDisk file with some sectors left out. The reader must put
// the sectors back in order, fill the gaps with zeros, and name the gap in the detail of the file
// it falls in.
TEST(DiskImage, UnpacksImageDiskSectorsInOrderAndSaysWhichWereMissing)
{
    fat_image floppy = make_fat_volume(12, 2880, 1);
    const fat_folder root = root_folder(floppy);
    const std::vector<unsigned char> keys = key_table();
    add_file(floppy, root, "KEYS.BIN", keys);
    add_file(floppy, root, "PAD.BIN", pattern(20 * 512, 4));  // so that no track holds both
    const std::uint32_t holed = add_file(floppy, root, "HOLED.BIN", pattern(2048, 5));
    // A sector's number on the floppy, counted from 0; the tracks and cylinders below are derived
    // from it.
    const int holed_sector = static_cast<int>(cluster_offset_of(floppy, holed) / 512);
    // The second of the four sectors of HOLED.BIN, so the gap lies inside the file and not at its
    // start.
    const int missing_sector = holed_sector + 1;
    // Cluster 2 is the first of the data area, where KEYS.BIN begins as the first file added. The
    // first case puts this sector in the second of the two sector lists, and the file is still
    // expected whole and without a remark.
    const int keys_sector = static_cast<int>(cluster_offset_of(floppy, 2) / 512);
    const int track = missing_sector / 18;

    const struct {
        const char* what;
        image_disk_options options;
        // With a whole track gone, the gap may begin before the file does. The later of the
        // track's first sector and the file's first is then the one the detail names.
        int first_zero_sector;  // of those the image lacks, the first of HOLED.BIN's
        int zero_sectors;
    } cases[] = {
        {"sectors interleaved, tracks backwards, one sector unavailable",
         {18, 2, 2, true, true, true, {missing_sector}, {keys_sector}, false, -1}, missing_sector, 1},
        {"with cylinder and head maps, uncompressed, one track left out",
         {18, 2, 2, false, false, false, {}, {}, true, track}, std::max(track * 18, holed_sector), 18},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> file = make_image_disk(floppy.bytes, c.options);
        const reading r = read_image(file);
        SCOPED_TRACE(c.what + paths_of(r));
        ASSERT_TRUE(r.ended);
        EXPECT_TRUE(r.summary.image_disk);
        EXPECT_EQ(r.summary.volumes, 1);
        EXPECT_EQ(r.requests, 2u);  // the first sector, then the file whole
        std::size_t length = 0;
        // Still the unpacked sectors of the reading just made; the next read_image replaces them.
        const unsigned char* unpacked = disk_unpacked_bytes(reader, length);
        ASSERT_EQ(length, floppy.bytes.size());
        std::vector<unsigned char> expected = floppy.bytes;
        // The gap on the floppy as a whole, which for a missing track starts at the track's first
        // sector, even if that belongs to another file.
        const int first_zero = c.zero_sectors == 1 ? missing_sector : track * 18;
        std::fill_n(expected.begin() + first_zero * 512, 512 * c.zero_sectors, 0);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), unpacked));
        const found_file* keys_file = file_named(r, "KEYS.BIN");
        const found_file* holed_file = file_named(r, "HOLED.BIN");
        ASSERT_TRUE(keys_file != nullptr && holed_file != nullptr);
        EXPECT_TRUE(keys_file->bytes == keys);
        EXPECT_EQ(keys_file->detail, "");
        // Missing sectors do not make a file unreadable: its bytes are given with zeros in the
        // gap, and the detail is what tells the user.
        EXPECT_TRUE(holed_file->readable);
        // With two heads, track / 2 is the cylinder and track % 2 the head, and sectors count from
        // 1. Sector 65 would be on track 3, so cylinder 1, head 1, sector 65 % 18 + 1 = 12.
        EXPECT_EQ(holed_file->detail, "cylinder " + std::to_string(track / 2) + " head " + std::to_string(track % 2) +
                                          " sector " + std::to_string(c.first_zero_sector % 18 + 1) +
                                          " was missing in the image: its bytes are zeros here");
    }
    // Its empty sectors compressed, the image is a fraction of the floppy's size.
    EXPECT_LT(make_image_disk(floppy.bytes, {}).size(), floppy.bytes.size() / 4);
}

// looks_like_disk_image judges from the first bytes alone, so most of the samples are a single
// sector or less. The same bytes then go through the whole reader, and the two answers have to
// agree.
TEST(DiskImage, TellsImagesFromOtherFilesByTheirFirstBytes)
{
    fat_image floppy = make_fat_volume(12, 2880, 1);
    std::vector<unsigned char> mbr(512, 0);
    // Slot 0 is empty and the partition starts far beyond these 512 bytes. Neither may matter: one
    // entry of a FAT type in the table is enough.
    write_partition_table(mbr, 0, {{1, 0x0C, 2048, 100000}});
    std::vector<unsigned char> linux_only(512, 0);
    write_partition_table(linux_only, 0, {{0, 0x83, 2048, 100000}});
    // A damaged boot sector still counts as an image. Otherwise the file would be turned away
    // without the row that gives the reason.
    std::vector<unsigned char> zero_bytes_per_sector = floppy.bytes;
    zero_bytes_per_sector[11] = 0;
    zero_bytes_per_sector[12] = 0;
    const std::vector<unsigned char> image_disk = {'I', 'M', 'D', ' ', '1', '.', '1', '8'};
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        bool image;
    } cases[] = {
        {"a FAT12 floppy", {floppy.bytes.begin(), floppy.bytes.begin() + 512}, true},
        {"an MBR with a FAT32 partition", mbr, true},
        {"an MBR with a Linux partition only", linux_only, false},
        {"a boot sector of 0 bytes per sector",
         {zero_bytes_per_sector.begin(), zero_bytes_per_sector.begin() + 512},
         true},
        {"an ImageDisk header", image_disk, true},
        {"a key macro table", key_table(), false},
        {"noise", pattern(4608, 1), false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looks_like_disk_image(c.bytes.data(), c.bytes.size()), c.image) << c.what;
        // The whole reader says the same of these bytes as a file of their own.
        const reading r = read_image(c.bytes);
        // The reader must also finish on bytes that are no image, and on none at all.
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.summary.is_image, c.image) << c.what;
    }
}

namespace {

// A floppy with a file of five clusters and one of one cluster in the root, a
// folder SUB holding a file, for damaging.
struct damaged {
    fat_image volume;
    // First clusters of the two files. The clusters of FIVE.BIN follow each other, so a case can
    // reach its third as five + 2.
    std::uint32_t five;
    std::uint32_t one;
    fat_folder sub;
};

damaged floppy_to_damage()
{
    // The files are added in a fixed order to an empty volume, so the same clusters are given out
    // on every call.
    damaged d{make_fat_volume(12, 2880, 1), 0, 0, {}};
    const fat_folder root = root_folder(d.volume);
    d.five = add_file(d.volume, root, "FIVE.BIN", pattern(5 * 512, 1));
    d.one = add_file(d.volume, root, "ONE.BIN", pattern(512, 2));
    d.sub = add_folder(d.volume, root, "SUB");
    add_file(d.volume, d.sub, "INSIDE.BIN", pattern(100, 3));
    return d;
}

// A FAT12 volume at sector 63 behind whatever partition table the case asks for; the entries need
// not match the volume or the disk's length. sectors must be at least 63 + 2880 = 2943 to hold the
// volume.
std::vector<unsigned char> mbr_disk(const std::vector<mbr_entry>& entries, std::uint32_t sectors)
{
    fat_image volume = make_fat_volume(12, 2880, 1);
    add_file(volume, root_folder(volume), "A.BIN", pattern(100, 4));
    std::vector<unsigned char> disk(std::size_t{sectors} * 512, 0);
    write_partition_table(disk, 0, entries);
    place_volume(disk, 63, volume);
    return disk;
}

// An ImageDisk file of the floppy to damage, its sectors whole.
std::vector<unsigned char> image_disk_to_damage()
{
    image_disk_options options;
    options.sectors_per_track = 18;
    // Uncompressed, so that each sector is stored in full and cutting the file in half takes away
    // many of them.
    options.compress = false;
    return make_image_disk(floppy_to_damage().volume.bytes, options);
}

}  // namespace

// Each case expects the reading to end, the bytes to count as an image still, and one row to carry
// the reason. A new kind of damage is added as a row of the table.
TEST(DiskImage, ListsWhatItCanOfDamagedImagesAndSaysWhyForTheRest)
{
    // Each case damages the floppy, or makes an image of its own.
    const struct {
        const char* what;
        // A case sets either damage or make and leaves the other null; the loop calls make when
        // damage is null.
        void (*damage)(damaged& d);
        std::vector<unsigned char> (*make)();
        const char* path;    // the row that says why ("": any row)
        const char* reason;  // what its detail holds
        // The share of each request that is served, below 1 only for the case of short reads.
        double give_part = 1;
    } cases[] = {
        {"an image cut inside a file",
         [](damaged& d) { d.volume.bytes.resize(cluster_offset_of(d.volume, d.five) + 1000); }, nullptr,
         "FIVE.BIN", "its bytes reach past the image's end at byte"},
        {"an image cut inside its FAT",
         [](damaged& d) { d.volume.bytes.resize(d.volume.fat_offset + 3); }, nullptr,
         "<volume>", "the image ends, or a read of it fails, inside its FAT"},
        {"a chain that loops",
         [](damaged& d) { set_fat_entry(d.volume, d.five + 3, d.five + 1); }, nullptr,
         "FIVE.BIN", "its chain reaches cluster "},
        {"a chain that leaves the volume",
         [](damaged& d) { set_fat_entry(d.volume, d.five + 1, 4000); }, nullptr,
         "FIVE.BIN", "out of the volume, to 4000"},
        {"a chain into a free cluster",
         [](damaged& d) { set_fat_entry(d.volume, d.five + 1, 2000); }, nullptr,
         "FIVE.BIN", "to a cluster the FAT marks free"},
        {"a chain into a bad cluster",
         [](damaged& d) {
             // 0xFF7 is the mark for a bad cluster in a FAT12 entry. It is put at cluster 2000,
             // which no file uses, and the next line leads the chain there.
             set_fat_entry(d.volume, 2000, 0xFF7);
             set_fat_entry(d.volume, d.five + 1, 2000);
         },
         nullptr, "FIVE.BIN", "to a cluster the FAT marks bad"},
        {"a chain shorter than its size",
         [](damaged& d) { set_fat_entry(d.volume, d.five + 1, 0xFFF); }, nullptr,
         "FIVE.BIN", "its chain ends after 2 clusters, where its size needs 5"},
        {"cross-linked clusters",
         [](damaged& d) { set_fat_entry(d.volume, d.five + 2, d.one); }, nullptr,
         "ONE.BIN", "belongs to another file or folder already: cross-linked"},
        {"a folder that contains itself",
         [](damaged& d) {
             // A raw entry: eleven bytes of name padded with spaces, then the attribute 0x10 of a
             // folder. The remaining bytes are zero.
             unsigned char entry[32] = {'S', 'E', 'L', 'F', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x10};
             // Bytes 26 and 27 hold the first cluster. They get that of SUB itself, so a walk
             // without a record of clusters already used would go down SUB/SELF/SELF without end.
             entry[26] = static_cast<unsigned char>(d.sub.first_cluster);
             entry[27] = static_cast<unsigned char>(d.sub.first_cluster >> 8);
             add_raw_entry(d.volume, d.sub, entry);
         },
         nullptr, "SUB/SELF", "belongs to another file or folder already: cross-linked, or a folder inside itself"},
        {"a folder whose first cluster is outside the volume",
         [](damaged& d) { d.volume.bytes[entry_offset(d.volume, root_folder(d.volume), "SUB") + 27] = 0x0F; },
         nullptr, "SUB", "lies outside the volume"},
        {"noise over the FAT",
         [](damaged& d) {
             // The first three bytes are spared: they are the two reserved 12-bit entries, 0 and
             // 1, that stand before the entry of cluster 2.
             const std::vector<unsigned char> noise = pattern(d.volume.fat_bytes - 3, 9);
             std::copy(noise.begin(), noise.end(), d.volume.bytes.begin() + 3 +
                                                       static_cast<std::ptrdiff_t>(d.volume.fat_offset));
         },
         nullptr, "FIVE.BIN", "its chain"},
        {"noise over the root folder",
         [](damaged& d) {
             // 224 entries of 32 bytes, the floppy's whole root folder.
             const std::vector<unsigned char> noise = pattern(224 * 32, 10);
             std::copy(noise.begin(), noise.end(),
                       d.volume.bytes.begin() + static_cast<std::ptrdiff_t>(d.volume.root_offset));
         },
         nullptr, "", "lies outside the volume"},
        {"a boot sector of 0 bytes per sector",
         [](damaged& d) { d.volume.bytes[11] = d.volume.bytes[12] = 0; }, nullptr,
         "<volume>", "its boot sector gives 0 bytes per sector"},
        {"a boot sector of 0 sectors per cluster",
         [](damaged& d) { d.volume.bytes[13] = 0; }, nullptr,
         "<volume>", "its boot sector gives 0 sectors per cluster"},
        {"a boot sector with a FAT of 0 sectors",
         [](damaged& d) { d.volume.bytes[22] = d.volume.bytes[23] = 0; }, nullptr,
         "<volume>", "its boot sector gives a FAT of 0 sectors"},
        {"partitions that overlap",
         nullptr, [] { return mbr_disk({{0, 0x01, 63, 2880}, {1, 0x01, 1000, 2880}}, 63 + 2880 + 1000); },
         "partition 2", "it overlaps partition 1: not read"},
        {"a partition past the image's end",
         nullptr, [] { return mbr_disk({{0, 0x01, 63, 2880}, {2, 0x06, 900000, 2880}}, 63 + 2880); },
         "partition 3", "it starts at sector 900000, past the image's end: not read"},
        {"a partition that ends past the image's end",
         nullptr, [] { return mbr_disk({{0, 0x01, 63, 5000}}, 63 + 2880); },
         "partition 1", "it ends past the image's end, at sector 5063"},
        {"a volume larger than its partition",
         nullptr, [] { return mbr_disk({{0, 0x01, 63, 2000}}, 63 + 2880); },
         "partition 1", "its boot sector gives it 2880 sectors, more than its partition's 2000"},
        {"a chain of logical partitions in a loop",
         nullptr,
         [] {
             // The extended partition starts at sector 3000, where the first logical table is
             // written. Links count from there: 1000 leads to the table at 4000, and its link of 0
             // leads back to 3000.
             std::vector<unsigned char> disk = mbr_disk({{0, 0x01, 63, 2880}, {1, 0x05, 3000, 3000}}, 6000);
             write_partition_table(disk, 3000, {{0, 0x01, 63, 100}, {1, 0x05, 1000, 100}});
             write_partition_table(disk, 4000, {{0, 0x01, 63, 100}, {1, 0x05, 0, 100}});
             return disk;
         },
         "partition 2", "its chain of logical partitions comes back to sector 3000: a loop"},
        {"a partition of a FAT type that holds no volume",
         nullptr, [] { return mbr_disk({{0, 0x01, 63, 2880}, {1, 0x0E, 3000, 100}}, 3100); },
         "partition 2", "a partition of a FAT type (0x0E) whose first sector is no FAT boot sector"},
        {"an ImageDisk file cut short",
         nullptr,
         [] {
             std::vector<unsigned char> file = image_disk_to_damage();
             file.resize(file.size() / 2);
             return file;
         },
         "<image>", "is cut short"},
        {"an ImageDisk file of unknown sector records",
         nullptr,
         [] {
             std::vector<unsigned char> file = image_disk_to_damage();
             // After the header, the first track's five bytes and its 18 sector numbers.
             const auto header_end = std::find(file.begin(), file.end(), 0x1A) - file.begin();
             // Overwrites the type byte that opens the first sector's record. The format's types
             // go up to 8, so 9 has no meaning and the length of the record cannot be known.
             file[static_cast<std::size_t>(header_end) + 1 + 5 + 18] = 9;
             return file;
         },
         "<image>", "is of an unknown type"},
        {"reads that come back short", [](damaged&) {}, nullptr, "", "", 0.5},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> image;
        if (c.damage != nullptr) {
            // Built anew for each case, so that no damage carries over to the next.
            damaged d = floppy_to_damage();
            c.damage(d);
            image = d.volume.bytes;
        } else {
            image = c.make();
        }
        // Free space is searched as well, so the damage must not trip the second pass either. The
        // bound of 2000 turns a reader that keeps asking into a failed assertion instead of a
        // hang.
        const reading r = read_image(image, true, 2000, c.give_part);
        SCOPED_TRACE(std::string(c.what) + paths_of(r));
        ASSERT_TRUE(r.ended);
        EXPECT_TRUE(r.summary.is_image);
        bool said = false;
        // An empty path accepts any row. For the short reads the reason is empty too, so any row
        // will do there and the count of unreadable ones below carries the check.
        for (const found_file& f : r.files)
            if ((*c.path == '\0' || f.path == c.path) && f.detail.find(c.reason) != std::string::npos) {
                said = true;
                // A metadata row stands for something that could not be read, so it may not claim
                // to be readable; and an unreadable row must not hand over bytes.
                EXPECT_FALSE(f.readable && f.found == disk_found::metadata);
                EXPECT_TRUE(f.readable || f.bytes.empty());
            }
        EXPECT_TRUE(said) << c.reason;
        EXPECT_GT(r.summary.unreadable, 0u);
    }
}

// Asserts no particular listing, as random damage has no known right answer. What must hold is
// that the reading ends, and that the checks in serve and keep_file pass for every request and
// extent on the way.
TEST(DiskImage, EndsWithinItsBoundOnImagesDamagedAtRandom)
{
    // A floppy with a folder, a long name, deleted entries and a deleted folder.
    fat_image floppy = make_fat_volume(12, 2880, 1);
    const fat_folder root = root_folder(floppy);
    add_file(floppy, root, "KEYS.BIN", key_table());
    const fat_folder util = add_folder(floppy, root, "UTIL", "Utilities");
    add_file(floppy, util, "KEYSOF~1.BIN", pattern(3000, 1), "Keys of mine.bin");
    add_file(floppy, util, "GONE.BIN", pattern(700, 2));
    delete_entry(floppy, util, "GONE.BIN");
    const fat_folder old = add_folder(floppy, root, "OLD");
    add_file(floppy, old, "A.BIN", pattern(100, 3));
    delete_entry(floppy, old, "A.BIN");
    delete_entry(floppy, root, "OLD");
    // The same floppy as the logical partition of an MBR disk, and as ImageDisk.
    std::vector<unsigned char> disk(std::size_t{63 + 63 + 2880} * 512, 0);
    // The extended partition starts at 63 and its table puts the logical volume 63 sectors further
    // on, at 126, where place_volume writes it.
    write_partition_table(disk, 0, {{0, 0x05, 63, 63 + 2880}});
    write_partition_table(disk, 63, {{0, 0x01, 63, 2880}});
    place_volume(disk, 126, floppy);
    image_disk_options options;
    options.sectors_per_track = 18;
    const std::vector<unsigned char> image_disk = make_image_disk(floppy.bytes, options);
    const struct {
        const char* what;
        // References to the vectors above, so the table makes no copies of the images; those
        // vectors must outlive it.
        const std::vector<unsigned char>& image;
        // Damage in the contents of files would rarely change the reader's path, so it is kept to
        // the front: boot sector, FATs, root folder and the first 16 data sectors. An ImageDisk
        // file has its record headers all through, so there the whole file is open to it.
        std::uint64_t damaged_bytes;  // the first ones, where the metadata lies
    } bases[] = {
        {"a floppy", floppy.bytes, floppy.data_offset + 16 * 512},
        {"an MBR disk", disk, 126 * 512 + floppy.data_offset + 16 * 512},
        {"an ImageDisk file", image_disk, image_disk.size()},
    };
    // A fixed seed, shared by all runs in order: a failure at some run number comes back at the
    // same run. Adding a base or changing the number of runs shifts the damage of those that
    // follow.
    std::mt19937 random(35);
    for (const auto& base : bases) {
        for (int run = 0; run < 150; ++run) {
            std::vector<unsigned char> image = base.image;
            // From 1 to 16 bytes are changed. A position may come up twice, or a byte be given the
            // value it had.
            const int changes = 1 + static_cast<int>(random() % 16);
            for (int c = 0; c < changes; ++c)
                image[static_cast<std::size_t>(random() % base.damaged_bytes)] = static_cast<unsigned char>(random());
            // The bound is far above what an image of this size needs, so reaching it means a
            // loop.
            const reading r = read_image(image, true, 20000);
            ASSERT_TRUE(r.ended) << base.what << ", run " << run << ": " << r.requests << " requests";
        }
    }
}

// One reader serves image after image, in the page as in the check: what it
// gives for an image must not depend on what it read before. Each image is read
// after each other one, and every reading must be the first one's, byte for byte.
TEST(DiskImage, ReadsEachImageAsIfItWereTheFirstWhateverItReadBefore)
{
    const std::vector<unsigned char> keys = key_table();
    // A floppy with a folder to walk, a long name, a deleted file and folder, and
    // a table in free space.
    fat_image floppy = make_fat_volume(12, 2880, 1);
    const fat_folder root = root_folder(floppy);
    const fat_folder util = add_folder(floppy, root, "UTIL");
    add_file(floppy, util, "KEYS.BIN", keys);
    add_file(floppy, root, "KEYSOF~1.BIN", keys, "Keys of mine.bin");
    add_file(floppy, root, "OLD.BIN", keys);
    delete_entry(floppy, root, "OLD.BIN");
    const fat_folder gone = add_folder(floppy, root, "GONE");
    add_file(floppy, gone, "G.BIN", pattern(3000, 7));
    delete_entry(floppy, gone, "G.BIN");
    delete_entry(floppy, root, "GONE");
    const std::uint32_t floppy_lost = floppy.next_cluster + 30;
    std::copy(keys.begin(), keys.end(),
              floppy.bytes.begin() + static_cast<std::ptrdiff_t>(cluster_offset_of(floppy, floppy_lost)));
    // A FAT16 volume of larger clusters, whose deleted file starts at the
    // cluster of the floppy's table in free space.
    fat_image larger = make_fat_volume(16, 16384, 2);
    // Makes the deleted file start at the very cluster number of the floppy's lost table. A reader
    // that still remembered clusters from the image before could take the one table for the other.
    larger.next_cluster = floppy_lost;
    ASSERT_EQ(add_file(larger, root_folder(larger), "LOST.BIN", keys), floppy_lost);
    delete_entry(larger, root_folder(larger), "LOST.BIN");
    add_file(larger, root_folder(larger), "BIG.BIN", pattern(9000, 8));
    // An MBR disk: a primary partition and a logical one in an extended chain.
    std::vector<unsigned char> disk(std::size_t{63 + 2880 + 1 + 2880} * 512, 0);
    write_partition_table(disk, 0, {{0, 0x01, 63, 2880}, {1, 0x05, 63 + 2880, 2881}});
    // The logical volume starts one sector after its table, at 63 + 2880 + 1 = 2944, where the
    // second copy of the floppy is placed.
    write_partition_table(disk, 63 + 2880, {{0, 0x01, 1, 2880}});
    place_volume(disk, 63, floppy);
    place_volume(disk, 63 + 2880 + 1, floppy);
    // The floppy as an ImageDisk file with a sector missing, and a damaged
    // image: a chain that loops.
    image_disk_options holed;
    holed.sectors_per_track = 18;
    holed.missing = {40};
    const std::vector<unsigned char> unpacked = make_image_disk(floppy.bytes, holed);
    fat_image looping = make_fat_volume(12, 2880, 1);
    const std::uint32_t loop = add_file(looping, root_folder(looping), "LOOP.BIN", pattern(2000, 9));
    // The file has 2000 bytes and so four clusters. The last one, loop + 3, now points back to the
    // first instead of ending the chain.
    set_fat_entry(looping, loop + 3, loop);

    const std::vector<const std::vector<unsigned char>*> images = {&floppy.bytes, &larger.bytes, &disk, &unpacked,
                                                                   &looping.bytes};
    // Puts all that a reading gave into one string, so that two readings can be compared at once:
    // counts, request number, search progress, and each row with its bytes. The progress comes
    // from the shared reader, so it has to be called right after the reading it describes.
    const auto text_of = [](const reading& r) {
        std::string all = std::to_string(r.ended) + " " + std::to_string(r.requests) + " " +
                          std::to_string(r.summary.volumes) + " " + std::to_string(r.summary.files) + " " +
                          std::to_string(r.summary.deleted) + " " + std::to_string(r.summary.free_space) + " " +
                          std::to_string(r.summary.unreadable) + " " + std::to_string(r.summary.fat_bits_seen);
        std::uint64_t searched = 0;
        std::uint64_t total = 0;
        disk_free_space_progress(reader, searched, total);
        all += " " + std::to_string(searched) + " of " + std::to_string(total);
        for (const found_file& f : r.files)
            all += "\n" + f.path + " | " + f.short_name + " | " + std::to_string(static_cast<int>(f.found)) + " | " +
                   std::to_string(f.size) + " | " + std::to_string(f.readable) + " | " + f.detail + " | " +
                   std::string(f.bytes.begin(), f.bytes.end());
        return all;
    };
    // The reference text for each image, in the order of images; the same index is used for both
    // below.
    std::vector<std::string> first;
    for (const std::vector<unsigned char>* image : images)
        first.push_back(text_of(read_image(*image, true, 100000)));
    // The image before read whole, or left in the middle of its listing or of
    // its free-space search, as the page leaves one that is cleared or stopped.
    for (std::size_t before = 0; before < images.size(); ++before) {
        // The bounds 2 and 6 stop the reader after three and seven requests, if it has asked for
        // that many, and 100000 lets it finish.
        for (const std::uint64_t stop : {std::uint64_t{2}, std::uint64_t{6}, std::uint64_t{100000}}) {
            for (std::size_t after = 0; after < images.size(); ++after) {
                // The result is dropped on purpose. What counts is the state the reader is left in
                // when the next reading starts without any clean-up.
                read_image(*images[before], true, stop);
                EXPECT_EQ(text_of(read_image(*images[after], true, 100000)), first[after])
                    << "image " << after << " read after image " << before << " stopped after " << stop
                    << " requests";
            }
        }
    }
    // And the first readings are what they should be, not alike in a fault.
    EXPECT_NE(first[0].find("\n_LD.BIN <deleted> |"), std::string::npos) << first[0];
    // Confirms that the floppy's run includes the free-space search, so that the comparisons above
    // cover its state too.
    EXPECT_NE(first[0].find("\n<free space>/cluster "), std::string::npos) << first[0];
    EXPECT_NE(first[1].find("\n_OST.BIN <deleted> |"), std::string::npos) << first[1];
    EXPECT_NE(first[2].find("\npartition 5/UTIL/KEYS.BIN |"), std::string::npos) << first[2];
    EXPECT_NE(first[3].find("was missing in the image"), std::string::npos) << first[3];
    EXPECT_NE(first[4].find("\nLOOP.BIN |"), std::string::npos) << first[4];
}

// The FAT type is the cluster count's, at the lines the FAT description draws:
// fewer than 4085 clusters FAT12, fewer than 65525 FAT16, else FAT32. A volume
// at each side of each line, its FAT entries of that width, lists its file.
TEST(DiskImage, TellsTheFatTypeByTheClusterCountAtEachSideOfItsLines)
{
    // Each count is the last or first of its type, so a comparison off by one in the reader would
    // pick the wrong FAT width and misread the chain.
    const struct {
        int fat_bits;
        std::uint32_t clusters;
        std::uint32_t sectors_per_cluster;
    } cases[] = {{12, 4084, 1}, {16, 4085, 1}, {16, 65524, 1}, {32, 65525, 1}};
    const std::vector<unsigned char> keys = key_table();
    for (const auto& c : cases) {
        // A volume of this type with that many clusters, reached from inside
        // the type's range: from below for its last count, from above for its
        // first (the builder refuses sizes that give another type).
        const bool first_of_type = c.clusters == 4085 || c.clusters == 65525;
        // The first counts of a type start 2000 sectors above the goal and shrink towards it. The
        // last counts start from as many sectors as clusters wanted; the boot sector and FATs take
        // some of these, so the volume comes out too small and grows.
        std::uint32_t sectors = (c.clusters + (first_of_type ? 2000 : 0)) * c.sectors_per_cluster;
        fat_image volume = make_fat_volume(c.fat_bits, sectors, c.sectors_per_cluster);
        while (volume.clusters != c.clusters) {
            // As many sectors more or fewer as clusters are missing or too many,
            // one at the least: the FAT's own size moves with them.
            const auto off = static_cast<std::int64_t>(c.clusters) - volume.clusters;
            // Moves by half the distance, which keeps the size from jumping over the line into the
            // other type. At 1900 clusters too many it takes off 950; at one missing, 1 / 2 would
            // be 0 and the loop would stand still, hence the step of at least one.
            sectors = static_cast<std::uint32_t>(sectors + (off > 0 ? std::max<std::int64_t>(off / 2, 1)
                                                                    : std::min<std::int64_t>(off / 2, -1)) *
                                                               c.sectors_per_cluster);
            volume = make_fat_volume(c.fat_bits, sectors, c.sectors_per_cluster);
        }
        ASSERT_EQ(volume.clusters, c.clusters);
        // Added once the size is settled, since every round of the loop replaces the volume with a
        // new, empty one.
        add_file(volume, root_folder(volume), "KEYS.BIN", keys);
        const reading r = read_image(volume.bytes);
        SCOPED_TRACE("FAT" + std::to_string(c.fat_bits) + " of " + std::to_string(c.clusters) + " clusters" +
                     paths_of(r));
        ASSERT_TRUE(r.ended);
        // The type the reader worked out for itself must be the one the volume was built with.
        EXPECT_EQ(r.summary.fat_bits_seen, c.fat_bits == 12 ? 1 : c.fat_bits == 16 ? 2 : 4);
        const found_file* file = file_named(r, "KEYS.BIN");
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->readable);
        EXPECT_TRUE(file->bytes == keys);
    }
}
