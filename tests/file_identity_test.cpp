// Which file an open file is: the device and the file's number there, both.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix_calls.h"
#include "support/temp_files.h"

namespace {

struct stat status_of_file(const std::filesystem::path& path)
{
    struct stat status {};
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_TRUE(fd >= 0 && status_of(fd, status)) << path;
    close(fd);
    return status;
}

}  // namespace

TEST(FileIdentity, IsOneFileThroughAnyNameAndTwoFilesApart)
{
    const std::filesystem::path dir = make_temp_dir();
    write_file(dir / "a", "a");
    write_file(dir / "b", "b");
    std::filesystem::create_hard_link(dir / "a", dir / "link");
    const file_identity a = identity_in(status_of_file(dir / "a"));
    EXPECT_TRUE(same_file(a, identity_in(status_of_file(dir / "link"))));
    EXPECT_FALSE(same_file(a, identity_in(status_of_file(dir / "b"))));
    remove_tree(dir);
}

TEST(FileIdentity, TellsFilesOfOneNumberOnTwoDevicesApart)
{
    // Each file system numbers its files on its own: a listing on one device may
    // have the number of the input on another. (A regular file's st_rdev is 0.)
    struct stat input {}, listing {};
    input.st_dev = 0x801;
    input.st_ino = 4711;
    listing = input;
    listing.st_dev = 0x802;
    EXPECT_FALSE(same_file(identity_in(input), identity_in(listing)));
    listing = input;
    EXPECT_TRUE(same_file(identity_in(input), identity_in(listing)));
}
