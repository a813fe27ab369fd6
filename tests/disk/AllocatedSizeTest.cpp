#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// A Linux home keeps real data in dot-folders (a snap's own ~/.config,
// a Flatpak's .local): measured with hidden entries counted, they add up like
// any other, and links are still not followed.
TEST(AllocatedSizeTest, HiddenEntriesCountWhenAskedAndLinksStillDoNot) {
    test::TempDir tmp;
    const fs::path top = tmp / "snap" / "editor";
    writeBlocks(top / "common" / ".cache" / "a", 1);
    writeBlocks(top / "7" / ".config" / "b", 2);
    writeBlocks(top / ".hidden", 3);
    writeBlocks(tmp / "outside", 40);
    fs::create_symlink(tmp / "outside", top / "common" / ".link");
    fs::create_directory_symlink(top / "7", top / "current");
    const int64_t files = measure(top / "common" / ".cache" / "a") + measure(top / "7" / ".config" / "b") +
                          measure(top / ".hidden");
    EXPECT_EQ(quarn::fs::measureAllocation(top, quarn::fs::HiddenEntries::counted), (quarn::fs::Allocation{files, true}));
    EXPECT_EQ(quarn::fs::measureAllocation(top, quarn::fs::HiddenEntries::skipped), (quarn::fs::Allocation{0, true}));
}

// Runs `work` where folders without permissions cannot be read: as this
// user when it is not root, else on a thread whose file-system user is
// nobody (which drops root's power to read everything for that thread
// alone). False when neither is possible here.
bool withoutRootsReach(const std::function<void()>& work) {
    if (::geteuid() != 0) {
        work();
        return true;
    }
    bool ran = false;
    std::thread thread([&] {
        constexpr uid_t nobody = 65534;
        ::setfsuid(nobody);
        if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != nobody) return;
        work();
        ran = true;
    });
    thread.join();
    return ran;
}

TEST(AllocatedSizeTest, WhatCannotBeReadMakesTheResultIncompleteNeverZero) {
    test::TempDir tmp;
    fs::permissions(tmp.path(), fs::perms::all);  // others may pass through the test's own folder
    const fs::path top = tmp / "Top";
    writeBlocks(top / "open" / "a", 1);
    writeBlocks(top / "locked" / "secret", 10);
    writeBlocks(top / "listed" / "unseen", 10);
    fs::create_hard_link(top / "open" / "a", top / "open" / "hard");
    fs::create_symlink(top / "open" / "a", top / "open" / "soft");
    fs::permissions(top / "locked", fs::perms::none);
    // Its names can be read but nothing below them looked at.
    fs::permissions(top / "listed", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int64_t a = measure(top / "open" / "a");
    ASSERT_GT(a, 0);

    struct Case {
        const char* name;
        std::function<quarn::fs::Allocation()> measureIt;
        quarn::fs::Allocation expected;
    };
    const auto folder = [](fs::path path) {
        return [path] { return quarn::fs::measureAllocation(path, quarn::fs::HiddenEntries::counted); };
    };
    const auto files = [](std::vector<std::string> names) {
        return [names] { return quarn::fs::allocatedSizeOfFiles(names); };
    };
    const std::string openA = (top / "open" / "a").string();
    const std::vector<Case> cases{
        {"a readable folder", folder(top / "open"), {2 * a, true}},  // two names of one file, each counted
        {"a folder holding unreadable ones", folder(top), {2 * a, false}},
        {"an unreadable folder", folder(top / "locked"), {0, false}},
        {"a file below an unreadable folder", folder(top / "locked" / "secret"), {0, false}},
        {"nothing there", folder(top / "missing"), {0, true}},
        {"listed files, each file once", files({openA, openA, (top / "open" / "hard").string(),
                                                (top / "open" / "soft").string(), (top / "open").string(),
                                                (top / "gone").string()}),
         {a, true}},
        {"listed files, one unreadable", files({openA, (top / "locked" / "secret").string()}), {a, false}},
    };
    std::vector<quarn::fs::Allocation> found;
    bool blocked = false;  // the temporary folder's own parents are closed to others
    const bool ran = withoutRootsReach([&] {
        blocked = ::access(openA.c_str(), R_OK) != 0;
        if (!blocked) {
            for (const auto& c : cases) found.push_back(c.measureIt());
        }
    });
    if (!ran || blocked) GTEST_SKIP() << "cannot give up root's reach on this machine";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(found[i].bytes, cases[i].expected.bytes);
        EXPECT_EQ(found[i].complete, cases[i].expected.complete);
    }
}

TEST(AllocatedSizeTest, AStoppedWalkEndsAtOnce) {
    test::TempDir tmp;
    writeBlocks(tmp / "Top" / "a", 1);
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(DiskScanner::allocatedSize(tmp / "Top", source.get_token()), 0);
    EXPECT_GT(DiskScanner::allocatedSize(tmp / "Top", std::stop_source().get_token()), 0);
}

// A chain of folders "d/d/d/..." `levels` deep below `top`, made and removed
// through descriptors, since its full path is longer than any path the
// system accepts. The top and the bottom level hold one file of one block each.
class FolderChain {
public:
    FolderChain(const fs::path& top, int levels) {
        fs::create_directories(top);
        folders_.push_back(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folders_.back() >= 0) writeBlock(folders_.back());
        for (int i = 0; i < levels && folders_.back() >= 0; ++i) {
            if (::mkdirat(folders_.back(), "d", 0700) != 0) break;
            folders_.push_back(::openat(folders_.back(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (folders_.back() >= 0) writeBlock(folders_.back());
    }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain() {
        for (std::size_t i = folders_.size(); i-- > 0;) {
            if (folders_[i] < 0) continue;
            ::unlinkat(folders_[i], "f", 0);
            if (i + 1 < folders_.size()) ::unlinkat(folders_[i], "d", AT_REMOVEDIR);
            ::close(folders_[i]);
        }
    }
    // Levels made, the top included.
    int levels() const { return static_cast<int>(folders_.size()) - 1; }
    bool complete() const { return !folders_.empty() && folders_.back() >= 0; }

private:
    static void writeBlock(int folder) {
        const int file = ::openat(folder, "f", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) return;
        const std::string block(static_cast<size_t>(blockBytes), 'x');
        [[maybe_unused]] const auto written = ::write(file, block.data(), block.size());
        ::close(file);
    }

    std::vector<int> folders_;
};

// Runs `work` on a thread with a stack of `bytes`, as small as the stacks
// the scan may run on elsewhere.
void onSmallStack(std::size_t bytes, void (*work)(void*), void* argument) {
    struct Call {
        void (*work)(void*);
        void* argument;
    } call{work, argument};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    const auto start = [](void* raw) -> void* {
        auto* c = static_cast<Call*>(raw);
        c->work(c->argument);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, start, &call), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(AllocatedSizeTest, AVeryDeepFolderChainIsWalkedWithoutRecursion) {
    constexpr int levels = 2000;
    // The chain and the walk each hold one descriptor per level.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 3 * levels && files.rlim_max >= 3 * levels) {
        files.rlim_cur = 3 * levels;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 3 * levels) GTEST_SKIP() << "too few descriptors for a chain of " << levels;

    test::TempDir tmp;
    FolderChain chain(tmp / "Top", levels);
    ASSERT_TRUE(chain.complete());
    ASSERT_EQ(chain.levels(), levels);
    const int64_t perFile = measure(tmp / "Top" / "f");
    ASSERT_GT(perFile, 0);

    // 64 KiB of stack: far too little for a walk that recurses per level.
    struct Walk {
        fs::path top;
        int64_t total = 0;
    } walk{tmp / "Top"};
    onSmallStack(64 * 1024, [](void* raw) {
        auto* w = static_cast<Walk*>(raw);
        w->total = measure(w->top);
    }, &walk);
    EXPECT_EQ(walk.total, perFile * 2);
}

}  // namespace
}  // namespace quarn
