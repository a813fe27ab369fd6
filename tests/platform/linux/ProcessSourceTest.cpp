// The /proc answers read from this machine, for this test program and for
// children it starts itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/FileLock.h"
#include "platform/ProcessSource.h"
#include "platform/linux/ProcParsers.h"
#include "testlib/ChildProcess.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
const ProcessSource& source = ProcessSource::system();

// Waits (1 ms at a time, 2 s at most) until `ready` holds, e.g. until a
// child has replaced itself with the program it runs.
template <typename Ready>
bool waitUntil(Ready ready) {
    for (int i = 0; i < 2000; ++i) {
        if (ready()) return true;
        ::usleep(1000);
    }
    return ready();
}

std::optional<ProcessEntry> rowOf(const std::vector<ProcessEntry>& table, int32_t pid) {
    for (const auto& entry : table) {
        if (entry.pid == pid) return entry;
    }
    return std::nullopt;
}

TEST(ProcProcessTableTest, HoldsThisProgramAndNoKernelThread) {
    std::vector<ProcessEntry> table;
    source.processTable(table);
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
    EXPECT_FALSE(rowOf(table, 0));

    const auto self = rowOf(table, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->ppid, ::getppid());
    EXPECT_EQ(self->uid, ::geteuid());
    EXPECT_EQ(self->state, 2);  // it is running while it reads the table
    EXPECT_EQ(self->shortName, fs::read_symlink("/proc/self/exe").filename().string().substr(0, 15));
    EXPECT_EQ(source.process(::getpid())->startSecond, self->startSecond);

    // Every kernel thread that /proc lists is left out.
    int kernelThreads = 0;
    DIR* dir = ::opendir("/proc");
    ASSERT_NE(dir, nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const auto stat = proc::parseStat(test::readFile(fs::path("/proc") / entry->d_name / "stat"));
        if (!stat || (stat->flags & proc::kernelThreadFlag) == 0) continue;
        ++kernelThreads;
        EXPECT_FALSE(rowOf(table, stat->pid)) << stat->name;
        EXPECT_FALSE(source.process(stat->pid)) << stat->name;
    }
    ::closedir(dir);
    if (kernelThreads == 0) GTEST_LOG_(INFO) << "no kernel threads visible here";
}

TEST(ProcProcessTableTest, RowsWithUsageMatchTheTable) {
    std::vector<ProcessRecord> records;
    source.processTableWithUsage(records);
    const auto self = std::find_if(records.begin(), records.end(), [](auto& r) { return r.entry.pid == ::getpid(); });
    ASSERT_NE(self, records.end());
    ASSERT_TRUE(self->usage);
    EXPECT_GT(self->usage->resident, 0);
    EXPECT_GT(self->usage->footprint, 0);
    EXPECT_EQ(self->usage->cpuTimeNanos, self->usage->userTimeNanos + self->usage->systemTimeNanos);
    EXPECT_EQ(self->entry.startSecond, source.process(::getpid())->startSecond);
}

TEST(ProcProcessTest, ChildPathArgumentsAndState) {
    test::ChildProcess child({"/bin/sh", "-c", "exec sleep 60"});
    ASSERT_TRUE(waitUntil([&] { return source.arguments(child.pid()).size() == 2; }));
    const auto entry = source.process(child.pid());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->ppid, ::getpid());
    EXPECT_EQ(entry->shortName, "sleep");
    EXPECT_EQ(source.executablePath(child.pid()), fs::canonical("/bin/sleep").string());
    EXPECT_EQ(source.arguments(child.pid()), (std::vector<std::string>{"sleep", "60"}));
    EXPECT_EQ(source.threadCount(child.pid()), 1);
    struct stat sleep {};
    ASSERT_EQ(::stat("/bin/sleep", &sleep), 0);
    EXPECT_EQ(source.executableIdentity(child.pid()),
              (ExecutableIdentity{static_cast<uint64_t>(sleep.st_dev), static_cast<uint64_t>(sleep.st_ino)}));
    EXPECT_NE(source.executableIdentity(child.pid()), source.executableIdentity(::getpid()));

    const int32_t gone = child.pid();
    child.stop();
    EXPECT_FALSE(source.process(gone));
    EXPECT_FALSE(source.executablePath(gone));
    EXPECT_FALSE(source.executableIdentity(gone));
    EXPECT_FALSE(source.resourceUsage(gone));
    EXPECT_TRUE(source.arguments(gone).empty());
    EXPECT_TRUE(source.openFilePaths(gone, 10).empty());
}

// A fork shares the parent's anonymous pages until either writes them:
// each of the two counts half of them by proportional share, while each
// one's footprint counts them all.
TEST(ProcProcessTest, AForkCountsItsShareOfTheParentsPages) {
    constexpr std::size_t block = 32u << 20;
    std::vector<char> memory(block);
    for (std::size_t i = 0; i < block; i += 4096) memory[i] = 1;
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static_cast<void>(::write(ready[1], "x", 1));
        for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    const auto footprint = source.resourceUsage(child);
    const auto share = source.proportionalFootprint(child);
    const auto parentShare = source.proportionalFootprint(::getpid());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(footprint);
    ASSERT_TRUE(share);
    ASSERT_TRUE(parentShare);
    EXPECT_GE(footprint->footprint, static_cast<int64_t>(block));
    EXPECT_LE(*share, footprint->footprint - static_cast<int64_t>(block) / 2 + (2 << 20));
    EXPECT_GE(*parentShare, static_cast<int64_t>(block) / 2);
    EXPECT_FALSE(source.proportionalFootprint(child));  // gone
    EXPECT_FALSE(source.proportionalFootprint(0));
}

// The mark a desktop session leaves on what it launched, read from the
// process's environment as it was started.
TEST(ProcProcessTest, EnvironmentValueOfAChild) {
    test::ChildProcess child({"/usr/bin/env", "QUARN_TEST_MARK=/etc/xdg/autostart/a b.desktop", "sleep", "60"});
    ASSERT_TRUE(waitUntil([&] { return source.arguments(child.pid()).size() == 2; }));
    EXPECT_EQ(source.environmentValue(child.pid(), "QUARN_TEST_MARK"), "/etc/xdg/autostart/a b.desktop");
    EXPECT_EQ(source.environmentValue(child.pid(), "QUARN_TEST_NONE"), std::nullopt);
    const int32_t gone = child.pid();
    child.stop();
    EXPECT_EQ(source.environmentValue(gone, "QUARN_TEST_MARK"), std::nullopt);
    EXPECT_EQ(source.unitPlacement(gone), std::nullopt);
}

TEST(ProcProcessTest, DeletedExecutableKeepsItsPath) {
    test::TempDir dir;
    const fs::path tool = dir / "vanishing-tool";
    fs::copy_file("/bin/sleep", tool);
    test::ChildProcess child({tool.string(), "60"});
    ASSERT_TRUE(waitUntil([&] { return source.executablePath(child.pid()) == tool.string(); }));
    fs::remove(tool);
    EXPECT_EQ(source.executablePath(child.pid()), tool.string());  // without " (deleted)"
}

TEST(ProcProcessTest, ThreadsWorkingDirectoryAndOpenFiles) {
    std::atomic<bool> stop{false};
    std::thread extra([&] {
        while (!stop) ::usleep(1000);
    });
    EXPECT_GE(source.threadCount(::getpid()).value_or(0), 2);
    stop = true;
    extra.join();

    EXPECT_EQ(source.workingDirectory(::getpid()), fs::current_path().string());

    test::TempDir dir;
    const fs::path file = dir / "open.txt";
    test::writeFile(file, "x");
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto all = source.openFilePaths(::getpid(), 100000);
    EXPECT_NE(std::find(all.begin(), all.end(), file.string()), all.end());
    // The limit counts descriptors of any kind: with `fd` as the limit, the
    // file's own descriptor is past it.
    const auto before = source.openFilePaths(::getpid(), static_cast<std::size_t>(fd));
    EXPECT_EQ(std::find(before.begin(), before.end(), file.string()), before.end());
    EXPECT_TRUE(source.openFilePaths(::getpid(), 0).empty());
    for (const auto& path : all) EXPECT_TRUE(path.starts_with('/')) << path;
    ::close(fd);
}

// Whether a process holds a file's lock, asked of this program itself: by
// any name of the file, and only while it holds it.
TEST(ProcFileLockTest, AProcessHoldsTheLockOfTheFileItLocked) {
    test::TempDir dir;
    const fs::path file = dir / "quarn.sqlite";
    test::writeFile(file, "");
    test::writeFile(dir / "other.sqlite", "");
    fs::create_symlink(file, dir / "alias.sqlite");
    {
        const FileLock lock = FileLock::tryAcquire(file);
        ASSERT_TRUE(lock.held());
        EXPECT_TRUE(source.holdsFileLock(::getpid(), file));
        EXPECT_TRUE(source.holdsFileLock(::getpid(), dir / "alias.sqlite"));
        EXPECT_FALSE(source.holdsFileLock(::getpid(), dir / "other.sqlite"));
        EXPECT_FALSE(source.holdsFileLock(::getpid(), dir / "missing.sqlite"));
        EXPECT_FALSE(source.holdsFileLock(0, file));
    }
    EXPECT_FALSE(source.holdsFileLock(::getpid(), file));
}

}  // namespace
}  // namespace quarn
