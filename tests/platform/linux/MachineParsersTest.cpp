#include <gtest/gtest.h>

#include "platform/linux/MachineParsers.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::fixture;

// Captured /proc/meminfo; Zswap (12,288 kB) and SecPageTables (64 kB) were
// set so that both are seen to count. At 4 KiB per page, kB / 4 = pages.
TEST(MeminfoTest, MapsTheMemorySplitToPages) {
    const auto stats = proc::parseMeminfo(fixture("proc/meminfo"), 4096);
    ASSERT_TRUE(stats);
    const VMPageCounts& pages = stats->pages;
    EXPECT_EQ(pages.free, 22'318'504 / 4);
    EXPECT_EQ(pages.active, 605'104 / 4);
    EXPECT_EQ(pages.inactive, 1'282'524 / 4);
    EXPECT_EQ(pages.wired, (39'620 + 3'892 + 6'684 + 64) / 4);  // SUnreclaim + KernelStack + PageTables + SecPageTables
    EXPECT_EQ(pages.compressor, 12'288 / 4);                    // Zswap
    EXPECT_EQ(pages.internal, 774'172 / 4);                     // AnonPages
    EXPECT_EQ(pages.purgeable, 0);
    EXPECT_EQ(pages.external, (604'844 + 519'388) / 4);  // Active(file) + Inactive(file)
    EXPECT_EQ(pages.speculative, 0);
    EXPECT_EQ(stats->swap.total, 0);
    EXPECT_EQ(stats->swap.used, 0);
    EXPECT_EQ(proc::parseMemTotal(fixture("proc/meminfo")), int64_t{24'682'160} * 1024);
}

TEST(MeminfoTest, OlderKernelWithoutZswapAndWithSwapInUse) {
    // Cut after PageTables, without a final newline.
    const auto stats = proc::parseMeminfo(fixture("proc/meminfo-older-kernel"), 4096);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pages.wired, (39'620 + 3'892 + 6'684) / 4);
    EXPECT_EQ(stats->pages.compressor, 0);
    EXPECT_EQ(stats->swap.total, int64_t{2'097'148} * 1024);
    EXPECT_EQ(stats->swap.used, int64_t{2'097'148 - 1'572'860} * 1024);
}

TEST(MeminfoTest, LargerPagesAndUnreadableText) {
    const auto stats = proc::parseMeminfo("MemFree: 32 kB\nSwapTotal: 10 kB\nSwapFree: 20 kB\n", 16384);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pages.free, 2);
    EXPECT_EQ(stats->swap.used, 0);  // free above total never gives a negative figure
    EXPECT_FALSE(proc::parseMeminfo("", 4096));
    EXPECT_FALSE(proc::parseMeminfo("garbage\n", 4096));
    EXPECT_FALSE(proc::parseMeminfo("MemFree: 32 kB\n", 0));
}

TEST(CPUTicksTest, FirstCpuLine) {
    const auto ticks = proc::parseCPUTicks(fixture("proc/stat"));
    ASSERT_TRUE(ticks);
    EXPECT_EQ(ticks->user, 144'443u);
    EXPECT_EQ(ticks->nice, 0u);
    EXPECT_EQ(ticks->system, 51'119u + 0u + 817u);  // system + irq + softirq
    EXPECT_EQ(ticks->idle, 795'479u + 783u);        // idle + iowait
    EXPECT_FALSE(proc::parseCPUTicks("cpu0 1 2 3 4 5\nbtime 5\n"));
    EXPECT_FALSE(proc::parseCPUTicks("cpu  1 2 x 4 5\n"));
}

TEST(PressureTest, Levels) {
    EXPECT_EQ(proc::parsePressure(fixture("proc/pressure-normal")), 1);
    EXPECT_EQ(proc::parsePressure(fixture("proc/pressure-warning")), 2);
    EXPECT_EQ(proc::parsePressure(fixture("proc/pressure-critical")), 4);  // no final newline

    const std::vector<std::tuple<std::string, std::string, std::optional<int32_t>>> cases = {
        {"some at the threshold", "some avg10=10.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=0\n", 2},
        {"full just below", "some avg10=50.00 avg60=0 avg300=0 total=1\nfull avg10=9.99 avg60=0 avg300=0 total=0\n", 2},
        {"full at the threshold", "some avg10=10.00 avg60=0 avg300=0 total=1\nfull avg10=10.00 avg60=0 avg300=0 total=0\n", 4},
        {"only a some line", "some avg10=0.50 avg60=0 avg300=0 total=1\n", 1},
        {"empty", "", std::nullopt},
        {"garbage", "pressure is high\n", std::nullopt},
    };
    for (const auto& [name, text, level] : cases) EXPECT_EQ(proc::parsePressure(text), level) << name;
}

}  // namespace
}  // namespace quarn
