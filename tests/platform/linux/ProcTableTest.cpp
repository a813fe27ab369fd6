// The /proc walker that keeps the files of the processes it saw open between
// passes: against small /proc trees of our own, and against tables of this
// program and children it starts itself, whose files are the kernel's.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/fakes/FakeClock.h"
#include "platform/linux/ProcTable.h"
#include "testlib/ChildProcess.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The targets of this program's open descriptors.
std::multiset<std::string> openFiles() {
    std::multiset<std::string> targets;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        targets.insert(fs::read_symlink(entry.path(), error).string());
    }
    return targets;
}

std::size_t openFilesUnder(const std::string& prefix) {
    std::size_t count = 0;
    for (const auto& target : openFiles()) count += target.starts_with(prefix);
    return count;
}

// One pass: the PID and the stat figures of every process visited.
struct Visited {
    int32_t pid = 0;
    std::string name;
    uint64_t cpuTicks = 0;
    uint64_t startTicks = 0;
};

std::map<int32_t, Visited> pass(proc::TableWalker& walker) {
    std::map<int32_t, Visited> visited;
    walker.walk([&](const proc::ProcessFiles& files) {
        visited[files.stat.pid] = {files.stat.pid, std::string(files.stat.name),
                                   files.stat.userTicks + files.stat.systemTicks, files.stat.startTicks};
    });
    return visited;
}

std::set<int32_t> pids(const std::map<int32_t, Visited>& visited) {
    std::set<int32_t> result;
    for (const auto& [pid, row] : visited) result.insert(pid);
    return result;
}

// A /proc of our own: a folder per process with its stat and status.
struct Tree {
    test::TempDir dir;

    void add(int32_t pid, uint64_t startTicks, bool kernelThread = false, uint64_t userTicks = 0) const {
        const fs::path folder = dir / std::to_string(pid);
        fs::create_directories(folder);
        // Written in place, as the kernel's files change under an open descriptor.
        std::ofstream(folder / "stat") << fmt::format(
            "{} (p{}) S 1 {} {} 0 -1 {} 0 0 0 0 {} 0 0 0 20 0 1 0 {} 0 0\n", pid, pid, pid, pid,
            kernelThread ? proc::kernelThreadFlag : 0, userTicks, startTicks);
        if (!kernelThread) {
            std::ofstream(folder / "status") << "Name:\tp" << pid << "\nUid:\t1000\t1000\t1000\t1000\n"
                                             << "VmRSS:\t 100 kB\nRssAnon:\t 60 kB\nVmSwap:\t 0 kB\nThreads:\t1\n";
        }
    }
    // Rewrites status alone, as a setuid or a memory change stat does not show would.
    void writeStatus(int32_t pid, uint32_t uid, int64_t residentKiB = 100) const {
        std::ofstream(dir / std::to_string(pid) / "status")
            << "Name:\tp" << pid << "\nUid:\t" << uid << "\t" << uid << "\t" << uid << "\t" << uid << "\n"
            << "VmRSS:\t " << residentKiB << " kB\nRssAnon:\t 60 kB\nVmSwap:\t 0 kB\nThreads:\t1\n";
    }
    void remove(int32_t pid) const { fs::remove_all(dir / std::to_string(pid)); }
    std::string root() const { return dir.path().string(); }
};

TEST(ProcTableTest, TheBudgetIsHalfTheSoftLimitAndAt4096Files) {
    const std::pair<uint64_t, std::size_t> cases[] = {
        {0, 4096},      // no limit
        {1, 0},         {2, 1},       {1024, 512}, {6000, 3000},
        {8192, 4096},   {20000, 4096}, {1048576, 4096},
    };
    for (const auto& [limit, budget] : cases) EXPECT_EQ(proc::keptFileBudget(limit), budget) << limit;
    EXPECT_LE(proc::keptFileBudget(), proc::maxKeptFiles);
}

TEST(ProcTableTest, KeepsFilesWithinTheBudgetAndClosesThoseOfEndedProcesses) {
    struct Case {
        std::size_t budget;
        std::size_t kept;  // three processes with two files each, a kernel thread with one
    };
    for (const Case c : {Case{0, 0}, Case{5, 5}, Case{100, 7}}) {
        Tree tree;
        tree.add(10, 500);
        tree.add(11, 510);
        tree.add(12, 520);
        tree.add(2, 1, true);
        const std::size_t before = openFiles().size();
        {
            proc::TableWalker walker(c.budget, tree.root());
            for (int round = 0; round < 3; ++round) {
                EXPECT_EQ(pids(pass(walker)), (std::set<int32_t>{10, 11, 12})) << c.budget;
                EXPECT_EQ(walker.keptFiles(), c.kept) << c.budget;
                EXPECT_EQ(openFilesUnder(tree.root()), c.kept + (c.budget > 0 ? 1 : 0)) << "and the listing";
            }

            // Figures come from the files as they are now.
            tree.add(10, 500, false, 777);
            EXPECT_EQ(pass(walker).at(10).cpuTicks, 777u) << c.budget;

            tree.remove(11);
            tree.remove(2);
            EXPECT_EQ(pids(pass(walker)), (std::set<int32_t>{10, 12})) << c.budget;
            EXPECT_LE(walker.keptFiles(), 4u) << c.budget;
            EXPECT_EQ(openFilesUnder(tree.root() + "/11/"), 0u) << c.budget;
            EXPECT_EQ(openFilesUnder(tree.root() + "/2/"), 0u) << c.budget;

            // A new process takes up what the ended ones left.
            tree.add(13, 530);
            EXPECT_EQ(pids(pass(walker)), (std::set<int32_t>{10, 12, 13})) << c.budget;
        }
        EXPECT_EQ(openFiles().size(), before) << "every file closed with the walker, budget " << c.budget;
    }
}

TEST(ProcTableTest, AKeptFileThatShowsAnotherStartIsReadAnew) {
    Tree tree;
    tree.add(10, 500);
    proc::TableWalker walker(100, tree.root());
    EXPECT_EQ(pass(walker).at(10).startTicks, 500u);
    tree.add(10, 900);
    EXPECT_EQ(pass(walker).at(10).startTicks, 900u);
    EXPECT_EQ(walker.keptFiles(), 2u);
    EXPECT_EQ(openFilesUnder(tree.root() + "/10/"), 2u);
}

// What one pass gave for one process.
struct Seen {
    uint32_t uid = 0;
    int64_t residentKiB = 0;
    bool unchanged = false;
};

Seen seen(proc::TableWalker& walker, int32_t pid) {
    Seen result;
    walker.walk([&](const proc::ProcessFiles& files) {
        if (files.stat.pid != pid) return;
        result = {files.status.effectiveUID.value_or(0), files.status.residentKiB.value_or(0), files.unchanged};
    });
    return result;
}

TEST(ProcTableTest, StatusIsReadAgainWhenStatChangedOrItsFiguresAreHalfAMinuteOld) {
    Tree tree;
    tree.add(10, 500);
    FakeClock clock;
    proc::TableWalker walker(100, tree.root(), clock);
    EXPECT_EQ(seen(walker, 10).uid, 1000u);
    EXPECT_EQ(walker.statusReads(), 1u);

    // Unchanged stat: the figures read last stand, status is not read.
    tree.writeStatus(10, 2000, 300);
    clock.advance(2);
    const Seen idle = seen(walker, 10);
    EXPECT_TRUE(idle.unchanged);
    EXPECT_EQ(idle.uid, 1000u);
    EXPECT_EQ(idle.residentKiB, 100);
    EXPECT_EQ(walker.statusReads(), 1u);

    // Any change in stat (here CPU time) reads status with it.
    tree.add(10, 500, false, 3);
    tree.writeStatus(10, 2000, 300);
    clock.advance(2);
    const Seen busy = seen(walker, 10);
    EXPECT_FALSE(busy.unchanged);
    EXPECT_EQ(busy.uid, 2000u);
    EXPECT_EQ(busy.residentKiB, 300);
    EXPECT_EQ(walker.statusReads(), 2u);

    // A change stat never shows is seen once the figures are half a minute old.
    tree.writeStatus(10, 3000);
    for (int tick = 1; tick < 15; ++tick) {
        clock.advance(2);
        EXPECT_EQ(seen(walker, 10).uid, 2000u) << "after " << 2 * tick << " s";
    }
    clock.advance(2);
    const Seen refreshed = seen(walker, 10);
    EXPECT_EQ(refreshed.uid, 3000u);
    EXPECT_TRUE(refreshed.unchanged) << "stat itself still reads as before";
    EXPECT_EQ(walker.statusReads(), 3u);
}

TEST(ProcTableTest, AWalkerThatKeepsNoFilesReadsStatusEveryPass) {
    Tree tree;
    tree.add(10, 500);
    tree.add(11, 510);
    FakeClock clock;
    proc::TableWalker walker(0, tree.root(), clock);
    for (uint64_t round = 1; round <= 3; ++round) {
        tree.writeStatus(10, static_cast<uint32_t>(1000 + round));
        const Seen row = seen(walker, 10);
        EXPECT_EQ(row.uid, 1000 + round);
        EXPECT_FALSE(row.unchanged);
        EXPECT_EQ(walker.statusReads(), 2 * round);
    }
}

// A /proc that lists only the processes named: a link to each one's folder
// in the real /proc, so that the walker reads the kernel's own files for
// them and nothing else that runs on the machine (whose processes would
// take up the walker's budget before them).
struct LiveTable {
    test::TempDir dir;

    explicit LiveTable(std::initializer_list<int32_t> pids) {
        for (const int32_t pid : pids) fs::create_directory_symlink(fmt::format("/proc/{}", pid), dir / std::to_string(pid));
    }
    std::string root() const { return dir.path().string(); }
};

// A kept file reads as the process is now.
TEST(ProcTableLiveTest, KeptFilesOfThisProgramShowItsCurrentCPUTime) {
    const int32_t self = ::getpid();
    const LiveTable table{self};
    proc::TableWalker walker(proc::maxKeptFiles, table.root());
    const auto first = pass(walker);
    ASSERT_TRUE(first.contains(self));
    const std::string statFile = fmt::format("/proc/{}/stat", self);
    ASSERT_EQ(openFiles().count(statFile), 1u) << "this program's stat is kept open";

    // Some CPU time: a few clock ticks at least.
    const uint64_t from = first.at(self).cpuTicks;
    uint64_t now = from;
    for (int round = 0; round < 200 && now < from + 3; ++round) {
        volatile uint64_t spin = 0;
        for (int i = 0; i < 2'000'000; ++i) spin = spin + static_cast<uint64_t>(i);
        now = pass(walker).at(self).cpuTicks;
    }
    EXPECT_GE(now, from + 3);
    EXPECT_EQ(openFiles().count(statFile), 1u) << "still the one kept file";
}

// What keeping files rests on: once a process has ended and been reaped,
// its open /proc files read nothing any more (ESRCH), even should its PID
// name a new process by then; a zombie's still read as that process.
TEST(ProcTableLiveTest, TheFilesOfAnEndedProcessNoLongerRead) {
    test::ChildProcess child({"/bin/sh", "-c", "echo ready; exec sleep 60"});
    ASSERT_EQ(child.readLine(), "ready");
    const int32_t pid = child.pid();
    const int stat = ::open(fmt::format("/proc/{}/stat", pid).c_str(), O_RDONLY | O_CLOEXEC);
    const int status = ::open(fmt::format("/proc/{}/status", pid).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(stat, 0);
    ASSERT_GE(status, 0);
    proc::ReadBuffer text;
    ASSERT_TRUE(proc::readOpenFile(stat, text));
    EXPECT_TRUE(text.view().starts_with(fmt::format("{} (", pid)));

    ::kill(pid, SIGKILL);  // our own child; a zombie until reaped
    for (int look = 0; look < 2000; ++look) {
        ASSERT_TRUE(proc::readOpenFile(stat, text));
        if (text.view().find(") Z ") != std::string_view::npos) break;
        ::usleep(1000);  // until the kill is through, 2 s at most
    }
    EXPECT_NE(text.view().find(") Z "), std::string_view::npos) << text.view();

    child.stop();  // reaped
    for (const int file : {stat, status}) {
        errno = 0;
        EXPECT_FALSE(proc::readOpenFile(file, text) && !text.view().empty()) << "a reaped process's file reads";
        EXPECT_EQ(errno, ESRCH);
        ::close(file);
    }
}

// Followed through its exec whether its files are kept or, past the
// budget, opened anew on every pass.
TEST(ProcTableLiveTest, AChildThatExecsIsFollowedAndOneThatEndsIsLetGo) {
    struct Case {
        std::size_t budget;
        std::size_t kept;  // the child's files open between passes
    };
    for (const Case c : {Case{proc::maxKeptFiles, 2}, Case{1, 0}}) {
        test::TempDir dir;
        const auto fifo = dir / "go";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        test::ChildProcess child({"/bin/sh", "-c", "echo ready; read line < \"$0\"; exec sleep 60", fifo.string()});
        ASSERT_EQ(child.readLine(), "ready");
        const int32_t pid = child.pid();
        const std::string folder = fmt::format("/proc/{}/", pid);

        const LiveTable table{pid};
        proc::TableWalker walker(c.budget, table.root());
        const auto before = pass(walker);
        ASSERT_TRUE(before.contains(pid)) << c.budget;
        EXPECT_EQ(before.at(pid).name, "sh");
        EXPECT_EQ(openFilesUnder(folder), c.kept) << c.budget;

        { std::ofstream(fifo) << "go\n"; }
        std::map<int32_t, Visited> after;
        for (int look = 0; look < 2000; ++look) {
            after = pass(walker);
            if (after.contains(pid) && after.at(pid).name == "sleep") break;
            ::usleep(1000);  // until the exec is done, 2 s at most
        }
        ASSERT_TRUE(after.contains(pid)) << c.budget;
        EXPECT_EQ(after.at(pid).name, "sleep") << c.budget;
        EXPECT_EQ(after.at(pid).startTicks, before.at(pid).startTicks) << c.budget;
        EXPECT_EQ(openFilesUnder(folder), c.kept) << "the same files, budget " << c.budget;

        child.stop();
        EXPECT_FALSE(pass(walker).contains(pid)) << c.budget;
        EXPECT_EQ(openFilesUnder(folder), 0u) << c.budget;
    }
}

// A sleeping process reads unchanged pass after pass, and its exec never
// does, whatever the two programs are called: the caller skips its own
// check for another program on that word.
TEST(ProcTableLiveTest, AnIdleChildReadsUnchangedAndItsExecDoesNot) {
    test::TempDir dir;
    const auto fifo = dir / "go";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The script and what it execs are both called "tool".
    fs::create_directories(dir / "lib");
    fs::copy_file("/bin/sleep", dir / "lib" / "tool");
    test::writeScript(dir / "bin" / "tool", "echo ready; read line < \"$1\"; exec \"$2\" 60\n");
    test::ChildProcess child({(dir / "bin" / "tool").string(), fifo.string(), (dir / "lib" / "tool").string()});
    ASSERT_EQ(child.readLine(), "ready");
    const int32_t pid = child.pid();

    const LiveTable table{pid};
    proc::TableWalker walker(proc::maxKeptFiles, table.root());
    bool idle = false;
    for (int look = 0; look < 2000 && !idle; ++look) {
        idle = seen(walker, pid).unchanged;
        if (!idle) ::usleep(1000);  // until it waits on the pipe, 2 s at most
    }
    ASSERT_TRUE(idle);

    { std::ofstream(fifo) << "go\n"; }
    const auto exe = fmt::format("/proc/{}/exe", pid);
    std::error_code error;
    for (int look = 0; look < 2000 && fs::read_symlink(exe, error) != dir / "lib" / "tool"; ++look) {
        ::usleep(1000);  // until the exec is done, 2 s at most
    }
    bool sameName = false;
    bool unchanged = true;
    walker.walk([&](const proc::ProcessFiles& files) {
        if (files.stat.pid != pid) return;
        sameName = files.stat.name == "tool";
        unchanged = files.unchanged;
    });
    EXPECT_TRUE(sameName);
    EXPECT_FALSE(unchanged) << "an exec reads as a change";
}

}  // namespace
}  // namespace quarn
