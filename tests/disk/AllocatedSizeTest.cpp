#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "disk/DiskFixtures.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::blockBytes;
using test::writeBlocks;

int64_t measure(const fs::path& path) { return DiskScanner::allocatedSize(path); }

TEST(AllocatedSizeTest, FilesCountTheirAllocatedBlocks) {
    test::TempDir tmp;
    writeBlocks(tmp / "three", 3);
    EXPECT_GE(measure(tmp / "three"), 3 * blockBytes);
    EXPECT_EQ(measure(tmp / "three") % 512, 0);

    // A file of 64 MiB that was never written holds (almost) no blocks.
    { std::ofstream(tmp / "sparse").put('x'); }
    fs::resize_file(tmp / "sparse", 64 << 20);
    EXPECT_LT(measure(tmp / "sparse"), 1 << 20);

    EXPECT_EQ(measure(tmp / "missing"), 0);
    fs::create_directory_symlink(tmp.path(), tmp / "link-to-folder");
    fs::create_symlink(tmp / "three", tmp / "link-to-file");
    EXPECT_EQ(measure(tmp / "link-to-folder"), 0);
    EXPECT_EQ(measure(tmp / "link-to-file"), 0);
}

TEST(AllocatedSizeTest, FoldersSumTheirVisibleRegularFilesWithoutFollowingLinks) {
    test::TempDir tmp;
    const fs::path top = tmp / "Top";
    writeBlocks(top / "a", 1);
    writeBlocks(top / "sub" / "b", 2);
    writeBlocks(top / "Tool.app" / "Contents" / "MacOS" / "tool", 3);  // packages are entered
    writeBlocks(top / ".hidden", 10);
    writeBlocks(top / ".git" / "objects" / "pack", 20);
    writeBlocks(top / "sub" / ".DS_Store", 30);
    writeBlocks(tmp / "outside", 40);
    fs::create_symlink(tmp / "outside", top / "link-to-outside");
    fs::create_directory_symlink(top, top / "sub" / "loop");
    fs::create_directory_symlink(tmp.path(), top / "up");
    fs::create_symlink(tmp / "nowhere", top / "dangling");
    fs::create_directories(top / "empty");
    ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0600), 0);

    const int64_t expected =
        measure(top / "a") + measure(top / "sub" / "b") + measure(top / "Tool.app" / "Contents" / "MacOS" / "tool");
    EXPECT_EQ(measure(top), expected);
    EXPECT_GE(expected, 6 * blockBytes);
}

TEST(AllocatedSizeTest, AHiddenFolderIsMeasuredWhenAskedForItself) {
    test::TempDir tmp;
    writeBlocks(tmp / ".cache" / "data", 2);
    EXPECT_EQ(measure(tmp / ".cache"), measure(tmp / ".cache" / "data"));
    EXPECT_GT(measure(tmp / ".cache"), 0);
}

TEST(AllocatedSizeTest, AStoppedWalkEndsAtOnce) {
    test::TempDir tmp;
    writeBlocks(tmp / "Top" / "a", 1);
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(DiskScanner::allocatedSize(tmp / "Top", source.get_token()), 0);
    EXPECT_GT(DiskScanner::allocatedSize(tmp / "Top", std::stop_source().get_token()), 0);
}

}  // namespace
}  // namespace quarn
