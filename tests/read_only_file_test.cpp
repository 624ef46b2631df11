// Reading files without changing them: what the system says of a name, what
// stands behind one that is missing, and the opens and closes of the files read.

#include "platform/read_only_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_files.h"

namespace fs = std::filesystem;

namespace {

class ReadOnlyFile : public testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }

    std::string at(const std::string& name) const { return name_of(dir / name); }

    fs::path dir;
};

bool is_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

}  // namespace

TEST_F(ReadOnlyFile, TellsWhatAFileIsAndItsSize)
{
    write_file(dir / "A.BIN", std::string(1234, 'a'));
    file_facts facts{}, again{};
    int error = -1;
    ASSERT_TRUE(look_up_file(at("A.BIN").c_str(), facts, error));
    EXPECT_EQ(facts.kind, file_kind::regular);
    EXPECT_EQ(facts.size, 1234);
    ASSERT_TRUE(look_up_file(name_of(dir).c_str(), again, error));
    EXPECT_EQ(again.kind, file_kind::folder);
    EXPECT_FALSE(look_up_file(at("MISSING").c_str(), again, error));
    EXPECT_EQ(error, ENOENT);
}

TEST_F(ReadOnlyFile, SaysWhatStandsBehindAMissingName)
{
    fs::create_directories(dir / "sub");
    write_file(dir / "FILE", "x");
    write_file(dir / "sub" / "x", "x");
    // One link with a long target first, so that a shorter one after it must
    // not keep the end of that one's.
    fs::create_symlink(std::string(200, 'l') + "/" + std::string(200, 'm'), dir / "sub" / "long");
    fs::create_symlink("missing", dir / "sub" / "near");              // beside the link, in sub
    fs::create_symlink(at("sub/missing"), dir / "sub" / "absolute");  // an absolute target
    fs::create_symlink("x", dir / "near-x");                          // x is in sub, not beside it
    fs::create_symlink("sub/missing", dir / "into-sub");
    fs::create_symlink("nofolder/missing", dir / "sub" / "nowhere");
    fs::create_symlink("FILE/missing", dir / "through-a-file");
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    fs::create_symlink("into-sub", dir / "chain");
    // The system follows 40 links in a name, and no more: a file can be made at
    // the end of 40, not of 41.
    for (int n = 1; n <= 41; ++n)
        fs::create_symlink(n < 41 ? "link-" + std::to_string(n + 1) : std::string("missing"),
                           dir / ("link-" + std::to_string(n)));
    const struct {
        const char* name;
        missing_kind kind;
    } cases[] = {
        {"sub/long", missing_kind::dead_link},
        {"MISSING", missing_kind::nothing},
        {"sub/near", missing_kind::link_to_nothing},
        {"sub/absolute", missing_kind::link_to_nothing},
        {"near-x", missing_kind::link_to_nothing},
        {"into-sub", missing_kind::link_to_nothing},
        {"sub/nowhere", missing_kind::dead_link},
        {"through-a-file", missing_kind::dead_link},
        {"loop-a", missing_kind::dead_link},
        {"chain", missing_kind::link_to_nothing},
        {"nofolder/missing", missing_kind::nothing},
        {"link-2", missing_kind::link_to_nothing},
        {"link-1", missing_kind::dead_link},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file_facts facts{};
        int error = 0;
        ASSERT_FALSE(look_up_file(at(c.name).c_str(), facts, error));
        EXPECT_EQ(what_is_missing(at(c.name).c_str(), error), c.kind);
    }
    EXPECT_EQ(what_is_missing(at("MISSING").c_str(), EACCES), missing_kind::unknown);
}

TEST_F(ReadOnlyFile, OpensARegularFileAloneAndLetsItGoAtItsClose)
{
    write_file(dir / "A.BIN", "abc");
    read_only_file file{-1};
    file_facts facts{};
    int error = -1;
    ASSERT_TRUE(open_read_only(file, at("A.BIN").c_str(), facts, error));
    EXPECT_EQ(facts.kind, file_kind::regular);
    EXPECT_EQ(facts.size, 3);
    unsigned char bytes[8];
    std::size_t got = 0;
    ASSERT_TRUE(read_more(file, bytes, sizeof bytes, got, error));
    EXPECT_EQ(std::string(bytes, bytes + got), "abc");
    const int fd = static_cast<int>(file.handle);
    ASSERT_GT(fd, STDERR_FILENO);
    close_read_only(file);
    EXPECT_FALSE(is_open(fd)) << "the file was not closed";
    EXPECT_EQ(file.handle, -1);

    // A folder is not opened; a read that fails gives no bytes and its error.
    EXPECT_FALSE(open_read_only(file, name_of(dir).c_str(), facts, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(facts.kind, file_kind::folder);
    read_only_file closed{-1};
    got = 7;
    EXPECT_FALSE(read_more(closed, bytes, sizeof bytes, got, error));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(error, EBADF);
}

TEST_F(ReadOnlyFile, ReadsNamesFromStandardInputOrAFileAndLeavesStandardInputOpen)
{
    read_only_file file{-1};
    int error = 0;
    ASSERT_TRUE(open_name_stream(file, "-", error));
    EXPECT_EQ(file.handle, STDIN_FILENO);
    close_read_only(file);
    EXPECT_TRUE(is_open(STDIN_FILENO));
    EXPECT_FALSE(open_name_stream(file, at("MISSING").c_str(), error));
    EXPECT_EQ(error, ENOENT);
    char text[ERROR_TEXT_BYTES];
    system_error_text(ENOENT, text);
    EXPECT_STREQ(text, std::strerror(ENOENT));
}

TEST_F(ReadOnlyFile, ReadsARangeFromAnyOffsetWhereverReadMoreStands)
{
    write_file(dir / "A.BIN", "0123456789");
    read_only_file file{-1};
    file_facts facts{};
    int error = -1;
    ASSERT_TRUE(open_read_only(file, at("A.BIN").c_str(), facts, error));
    unsigned char bytes[8];
    std::size_t got = 0;
    ASSERT_TRUE(read_more(file, bytes, 2, got, error));
    // offset, room: the bytes, fewer where the file ends, none past it.
    const struct {
        std::uint64_t offset;
        std::size_t room;
        const char* expected;
    } cases[] = {{7, 2, "78"}, {0, 3, "012"}, {6, 8, "6789"}, {10, 4, ""}, {1u << 20, 4, ""}};
    for (const auto& each : cases) {
        got = 99;
        ASSERT_TRUE(read_at(file, each.offset, bytes, each.room, got, error)) << each.offset;
        EXPECT_EQ(std::string(bytes, bytes + got), each.expected) << each.offset;
    }
    close_read_only(file);
    read_only_file closed{-1};
    EXPECT_FALSE(read_at(closed, 0, bytes, sizeof bytes, got, error));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(error, EBADF);
}
