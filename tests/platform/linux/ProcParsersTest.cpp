#include <gtest/gtest.h>

#include "platform/linux/ProcParsers.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::fixture;

constexpr int64_t bootTime = 1'797'260'910;  // btime of the machine the files were captured on
constexpr int64_t hz = 100;

std::string withoutFinalNewline(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(ProcStatTest, NameWithSpacesAndParentheses) {
    for (const auto& text : {fixture("proc/stat-odd-name"), withoutFinalNewline(fixture("proc/stat-odd-name"))}) {
        const auto stat = proc::parseStat(text);
        ASSERT_TRUE(stat);
        EXPECT_EQ(stat->pid, 18630);
        EXPECT_EQ(stat->name, "x) (y z)");
        EXPECT_EQ(stat->state, 'S');
        EXPECT_EQ(stat->ppid, 1);
        EXPECT_EQ(stat->userTicks, 2u);
        EXPECT_EQ(stat->systemTicks, 2u);
        EXPECT_EQ(stat->startTicks, 124'778u);
        EXPECT_EQ(stat->flags & proc::kernelThreadFlag, 0u);
    }
}

TEST(ProcStatTest, MalformedLinesGiveNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"no parentheses", "12 sleep S 1 2 3"},
        {"cut after the name", "12 (sleep) S 1 12 12 0 -1 4194304"},
        {"PID not a number", "x (sleep) S 1 12 12 0 -1 4194304 1 0 0 0 5 6 0 0 20 0 1 0 99 0 0"},
        {"state of two letters", "12 (sleep) SS 1 12 12 0 -1 4194304 1 0 0 0 5 6 0 0 20 0 1 0 99 0 0"},
        {"ticks not a number", "12 (sleep) S 1 12 12 0 -1 4194304 1 0 0 0 five 6 0 0 20 0 1 0 99 0 0"},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(proc::parseStat(text)) << name;
    EXPECT_TRUE(proc::parseStat("12 (sleep) S 1 12 12 0 -1 4194304 1 0 0 0 5 6 0 0 20 0 1 0 99"));
}

TEST(ProcStatusTest, EffectiveUserAndMemoryLines) {
    for (const auto* name : {"proc/status-odd-name", "proc/status-no-final-newline"}) {
        const auto status = proc::parseStatus(fixture(name));
        EXPECT_EQ(status.effectiveUID, 1001u) << name;  // "Uid: 1000 1001 ...": the second field
        EXPECT_EQ(status.residentKiB, 1752) << name;
        EXPECT_EQ(status.anonymousKiB, 108) << name;
        EXPECT_EQ(status.swapKiB, 0) << name;
        EXPECT_EQ(status.threads, 1) << name;
    }
}

TEST(ProcTableRowTest, OrdinaryProcess) {
    const std::string statText = fixture("proc/stat-odd-name");  // the name is a view into it
    const auto stat = proc::parseStat(statText);
    const auto status = proc::parseStatus(fixture("proc/status-odd-name"));
    ASSERT_TRUE(stat);
    const auto entry = proc::processEntry(*stat, status, bootTime, hz);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pid, 18630);
    EXPECT_EQ(entry->ppid, 1);
    EXPECT_EQ(entry->uid, 1001u);
    EXPECT_EQ(entry->shortName, "x) (y z)");
    EXPECT_EQ(entry->startSecond, bootTime + 1247);  // 124,778 ticks at 100 per second
    EXPECT_EQ(entry->state, 3);

    const auto usage = proc::resourceUsage(*stat, status, hz);
    EXPECT_EQ(usage.footprint, 108 * 1024);  // RssAnon + VmSwap
    EXPECT_EQ(usage.resident, 1752 * 1024);
    EXPECT_EQ(usage.cpuTimeNanos, 40'000'000u);  // 4 ticks of 10 ms
    EXPECT_EQ(usage.userTimeNanos, 20'000'000u);
    EXPECT_EQ(usage.systemTimeNanos, 20'000'000u);
    EXPECT_EQ(usage.energyNanojoules, 0u);
}

TEST(ProcTableRowTest, KernelThreadIsLeftOut) {
    const std::string statText = fixture("proc/stat-kthread");
    const auto stat = proc::parseStat(statText);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->name, "kthreadd");
    EXPECT_NE(stat->flags & proc::kernelThreadFlag, 0u);
    EXPECT_FALSE(proc::processEntry(*stat, proc::parseStatus(fixture("proc/status-kthread")), bootTime, hz));
}

TEST(ProcTableRowTest, ZombieHoldsNoMemoryButKeepsItsCPUTime) {
    const auto stat = proc::parseStat(fixture("proc/stat-zombie"));
    const auto status = proc::parseStatus(fixture("proc/status-zombie"));
    ASSERT_TRUE(stat);
    const auto entry = proc::processEntry(*stat, status, bootTime, hz);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, 5);
    EXPECT_EQ(entry->ppid, 18408);
    EXPECT_FALSE(status.residentKiB);
    const auto usage = proc::resourceUsage(*stat, status, hz);
    EXPECT_EQ(usage.footprint, 0);
    EXPECT_EQ(usage.resident, 0);
    EXPECT_EQ(usage.cpuTimeNanos, 30'000'000u);
}

TEST(ProcTableRowTest, StatusWithoutUidGivesNoRow) {
    const auto stat = proc::parseStat(fixture("proc/stat-odd-name"));
    ASSERT_TRUE(stat);
    EXPECT_FALSE(proc::processEntry(*stat, proc::parseStatus("Name:\tx\nThreads:\t1\n"), bootTime, hz));
}

TEST(ProcRunStateTest, Letters) {
    const std::vector<std::pair<char, int32_t>> cases = {
        {'R', 2}, {'S', 3}, {'D', 3}, {'I', 3}, {'W', 3}, {'P', 3},
        {'T', 4}, {'t', 4}, {'Z', 5}, {'X', 5}, {'?', 0},
    };
    for (const auto& [letter, state] : cases) EXPECT_EQ(proc::runState(letter), state) << letter;
}

TEST(ProcClockTest, TicksAndStartSeconds) {
    EXPECT_EQ(proc::ticksToNanoseconds(1, 100), 10'000'000u);
    EXPECT_EQ(proc::ticksToNanoseconds(7, 3), 2'333'333'333u);
    EXPECT_EQ(proc::ticksToNanoseconds(~0ull, 1), ~0ull);  // saturates
    EXPECT_EQ(proc::startSecond(199, 1000, 100), 1001);   // whole seconds, rounded down
    EXPECT_EQ(proc::parseBootTime(fixture("proc/stat")), bootTime);
    EXPECT_FALSE(proc::parseBootTime("cpu 1 2 3 4\n"));
}

TEST(ProcCommandLineTest, SplitsAtNulAndDropsEmptyAndInvalidStrings) {
    EXPECT_EQ(proc::parseCommandLine(fixture("proc/cmdline")),
              (std::vector<std::string>{"/usr/bin/python3", "-m", "http.server", "caf\xC3\xA9"}));
    EXPECT_TRUE(proc::parseCommandLine("").empty());
}

TEST(ProcLinkTest, DeletedSuffixAndNames) {
    EXPECT_EQ(proc::withoutDeletedSuffix("/tmp/tool (deleted)"), "/tmp/tool");
    EXPECT_EQ(proc::withoutDeletedSuffix("/usr/bin/tool"), "/usr/bin/tool");
    EXPECT_EQ(proc::validName("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(proc::validName("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(ProcFdInfoTest, OnlyAnExclusiveWholeFileLockCounts) {
    const std::string head = "pos:\t0\nflags:\t0100000\nmnt_id:\t27\nino:\t10953167\n";
    struct Case {
        const char* name;
        std::string text;
        bool holds;
    };
    const Case cases[] = {
        {"exclusive whole-file lock", head + "lock:\t1: FLOCK  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF\n", true},
        {"among other locks", head + "lock:\t1: POSIX  ADVISORY  READ 26360 fe:00:10953167 1073741826 1073742335\n"
                                   "lock:\t2: FLOCK  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF", true},
        {"shared lock", head + "lock:\t1: FLOCK  ADVISORY  READ 26360 fe:00:10953167 0 EOF\n", false},
        {"byte-range lock", head + "lock:\t1: POSIX  ADVISORY  WRITE 26360 fe:00:10953167 0 EOF\n", false},
        {"waiting for it", head + "lock:\t1: -> FLOCK  ADVISORY  WRITE 26361 fe:00:10953167 0 EOF\n", false},
        {"no lock", head, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::holdsExclusiveFlock(c.text), c.holds) << c.name;
}

}  // namespace
}  // namespace quarn
