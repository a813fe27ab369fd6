#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/sampling/SystemSampler.h"
#include "platform/fakes/FakeMachineStatistics.h"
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
    // MemTotal less the other parts: more than SUnreclaim + KernelStack + PageTables + SecPageTables.
    EXPECT_EQ(pages.wired,
              (24'682'160 - 22'318'504 - (774'172 + 12'128) - (604'844 + 519'388 + 151'524) - 12'288) / 4);
    EXPECT_EQ(pages.compressor, 12'288 / 4);                    // Zswap
    EXPECT_EQ(pages.internal, (774'172 + 12'128) / 4);          // AnonPages + Shmem
    EXPECT_EQ(pages.purgeable, 0);
    EXPECT_EQ(pages.external, (604'844 + 519'388 + 151'524) / 4);  // Active(file) + Inactive(file) + SReclaimable
    EXPECT_EQ(pages.speculative, 0);
    EXPECT_EQ(stats->swap.total, 0);
    EXPECT_EQ(stats->swap.used, 0);
    EXPECT_EQ(proc::parseMemTotal(fixture("proc/meminfo")), int64_t{24'682'160} * 1024);
}

// Captured on a machine of 24 GiB after its dentry cache had grown to
// 1.9 GiB of reclaimable slab (SReclaimable 1,972,244 kB). The sample's
// parts (app, wired, compressed, cached, free) must fill the memory bar, and
// its Available must tell what the kernel's MemAvailable (18,041,108 kB)
// tells. The kernel keeps the zones' low watermarks out of MemAvailable, so
// Available stays a little above it; kernel memory outside the slab
// (vmalloc, per-CPU areas) and pages in flight go with wired.
TEST(MeminfoTest, LargeReclaimableSlabCountsWithTheCache) {
    const std::string text = fixture("proc/meminfo-large-slab");
    FakeMachineStatistics statistics;
    statistics.installed = proc::parseMemTotal(text).value_or(0);
    statistics.memoryAnswer = proc::parseMeminfo(text, statistics.page);
    ASSERT_TRUE(statistics.memoryAnswer);
    const MachineSample sample = SystemSampler(statistics).sample(1, 1);

    const auto kib = [](int64_t value) { return value * 1024; };
    ASSERT_EQ(sample.memTotal, kib(24'682'128));
    // Active(file) + Inactive(file) + SReclaimable, as `free` counts its cache.
    EXPECT_EQ(sample.memCached, kib(2'686'244 + 3'853'132 + 1'972'244));
    EXPECT_EQ(sample.memAvailable, sample.memCached + kib(9'883'208));  // + MemFree

    const double total = static_cast<double>(sample.memTotal);
    const double parts = static_cast<double>(sample.memApp + sample.memWired + sample.memCompressed +
                                             sample.memCached + sample.memFree + sample.memSpeculative);
    EXPECT_LE(parts, total);
    EXPECT_GT(parts, 0.97 * total);  // without the slab: 89.6 %
    EXPECT_NEAR(parts, total, 6 * 4096.0) << "each part rounded down to pages";
    const double kernelAvailable = static_cast<double>(kib(18'041'108));
    EXPECT_NEAR(static_cast<double>(sample.memAvailable), kernelAvailable, 0.02 * total);  // without: 6.6 % below
}

// Captured on the machine of 24 GiB with 1 GiB written to /dev/shm (Shmem
// 1,061,184 kB). Shared memory and tmpfs files are swap-backed: they count
// with the app memory, never with wired (the kernel's own memory) nor with
// the cache, so Available does not grow by them and stays what the
// kernel's MemAvailable (17,770,896 kB) says; the parts still fill the bar.
TEST(MeminfoTest, SharedMemoryCountsWithTheApps) {
    const std::string text = fixture("proc/meminfo-shared-memory");
    FakeMachineStatistics statistics;
    statistics.installed = proc::parseMemTotal(text).value_or(0);
    statistics.memoryAnswer = proc::parseMeminfo(text, statistics.page);
    ASSERT_TRUE(statistics.memoryAnswer);
    const MachineSample sample = SystemSampler(statistics).sample(1, 1);

    const auto kib = [](int64_t value) { return value * 1024; };
    const int64_t page = statistics.page;
    const auto inPages = [&](int64_t bytes) { return bytes / page * page; };
    ASSERT_EQ(sample.memTotal, kib(24'682'132));
    EXPECT_EQ(sample.memApp, inPages(kib(5'292'488 + 1'061'184)));  // AnonPages + Shmem
    // The kernel's own memory: what no line holds, 226 MiB here, not the
    // 1.23 GiB it was with the shared memory in it.
    EXPECT_EQ(sample.memWired, inPages(kib(24'682'132 - 14'705'400 - (5'292'488 + 1'061'184) -
                                           (1'652'432 + 1'514'496 + 224'304))));
    EXPECT_LT(sample.memWired, kib(300 * 1024));
    EXPECT_EQ(sample.memCached, inPages(kib(1'652'432 + 1'514'496 + 224'304)));
    EXPECT_EQ(sample.memAvailable, sample.memCached + inPages(kib(14'705'400)));
    EXPECT_LT(sample.memAvailable, kib(17'770'896) + kib(24'682'132) / 50);  // MemAvailable, + 2 % of the total

    const int64_t parts = sample.memApp + sample.memWired + sample.memCompressed + sample.memCached +
                          sample.memFree + sample.memSpeculative;
    EXPECT_LE(parts, sample.memTotal);
    EXPECT_GT(parts, sample.memTotal - 6 * page) << "each part rounded down to pages";
}

TEST(MeminfoTest, OlderKernelWithoutZswapAndWithSwapInUse) {
    // Cut after PageTables, without a final newline.
    const auto stats = proc::parseMeminfo(fixture("proc/meminfo-older-kernel"), 4096);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pages.wired,
              (24'682'160 - 22'318'504 - (774'172 + 12'128) - (604'844 + 519'388 + 151'524)) / 4);
    EXPECT_EQ(stats->pages.compressor, 0);
    EXPECT_EQ(stats->swap.total, int64_t{2'097'148} * 1024);
    EXPECT_EQ(stats->swap.used, int64_t{2'097'148 - 1'572'860} * 1024);
}

// The kernel's memory outside the counted lines (here 460 MiB of it, a
// sliver at the end of the memory bar) is wired, as `free` counts it in
// "used"; a snapshot whose lines add up past MemTotal keeps the kernel
// lines as they are, and so does a text without MemTotal.
TEST(MeminfoTest, WhatNoLineHoldsIsWired) {
    struct Case {
        std::string what;
        std::string text;
        int64_t wiredKib;
    };
    const std::string parts = "MemFree: 6000000 kB\nAnonPages: 700000 kB\nActive(file): 8000000 kB\n"
                              "Inactive(file): 7000000 kB\nSReclaimable: 900000 kB\nSUnreclaim: 100000 kB\n"
                              "KernelStack: 4000 kB\nPageTables: 5000 kB\nZswap: 10000 kB\n";
    const std::vector<Case> cases{
        {"kernel memory outside the lines", "MemTotal: 23080000 kB\n" + parts, 23'080'000 - 22'610'000},
        {"shared memory is the apps', not the kernel's", "MemTotal: 23080000 kB\nShmem: 300000 kB\n" + parts,
         23'080'000 - 22'610'000 - 300'000},
        {"lines past MemTotal", "MemTotal: 22700000 kB\n" + parts, 109'000},
        {"no MemTotal", parts, 109'000},
    };
    for (const auto& c : cases) {
        const auto stats = proc::parseMeminfo(c.text, 4096);
        ASSERT_TRUE(stats) << c.what;
        EXPECT_EQ(stats->pages.wired, c.wiredKib / 4) << c.what;
    }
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
