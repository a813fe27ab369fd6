/*
 * Tests drive SystemSampler against a FakeMachineStatistics whose answers (CPU ticks, memory
 * pages, swap, pressure, load, page size, installed memory) are set before each sample call, so
 * every expectation ties one reading to one MachineSample field. The CPU tests depend on the
 * sampler keeping the previous tick reading and the running average between calls. The first call
 * reports 0, the second the raw busy share of the tick step, and later calls blend 0.3 of the new
 * share with 0.7 of the previous average. The memory tests check page-to-byte conversion and the
 * fallbacks when a reading is missing, and one test reads the real machine.
 */
#include <gtest/gtest.h>

#include "kit/sampling/SystemSampler.h"
#include "platform/fakes/FakeMachineStatistics.h"

namespace quarn {
namespace {

// Counters whose step from `from` is `busy` busy ticks and `idle` idle ticks.
CPUTicks advance(CPUTicks from, uint64_t busy, uint64_t idle) {
    // Only user and idle advance, so every busy tick in these steps is a user tick.
    from.user += busy;
    from.idle += idle;
    return from;
}

// With no earlier reading the first sample is 0. The second is the raw share of 40 busy out of 100
// ticks. The third blends the new 60 with the earlier 40.
TEST(SystemSamplerCPUTest, FirstZeroThenRawThenSmoothed) {
    FakeMachineStatistics stats;
    stats.ticksAnswer = CPUTicks{1000, 500, 8000, 10};
    SystemSampler sampler(stats);
    EXPECT_EQ(sampler.sample(1, 0).cpuBusy, 0);
    stats.ticksAnswer = advance(*stats.ticksAnswer, 40, 60);
    EXPECT_DOUBLE_EQ(sampler.sample(2, 0).cpuBusy, 40);
    stats.ticksAnswer = advance(*stats.ticksAnswer, 60, 40);
    EXPECT_DOUBLE_EQ(sampler.sample(3, 0).cpuBusy, 0.3 * 60 + 0.7 * 40);  // 46
}

TEST(SystemSamplerCPUTest, BusyCountsUserSystemAndNice) {
    FakeMachineStatistics stats;
    stats.ticksAnswer = CPUTicks{0, 0, 0, 0};
    SystemSampler sampler(stats);
    sampler.sample(1, 0);
    // Fields go user, system, idle, nice: busy is 10 + 20 + 20 = 50 out of a 100-tick step, which
    // gives 50.
    stats.ticksAnswer = CPUTicks{10, 20, 50, 20};
    EXPECT_DOUBLE_EQ(sampler.sample(2, 0).cpuBusy, 50);
}

// A counter that falls below its last reading adds no ticks to the step, rather than a huge
// unsigned difference.
TEST(SystemSamplerCPUTest, CountersSteppingBackCountZero) {
    FakeMachineStatistics stats;
    stats.ticksAnswer = CPUTicks{1000, 1000, 1000, 1000};
    SystemSampler sampler(stats);
    sampler.sample(1, 0);
    // user steps back; the others advance: 30 busy (system) of 30 + 70.
    stats.ticksAnswer = CPUTicks{10, 1030, 1070, 1000};
    EXPECT_DOUBLE_EQ(sampler.sample(2, 0).cpuBusy, 30);
    // idle steps back: all 50 ticks counted are busy.
    stats.ticksAnswer = CPUTicks{60, 1030, 5, 1000};
    // User +50, system and nice unchanged, idle counted as 0: 50 of 50 ticks busy is 100, blended
    // with the previous 30 gives 51.
    EXPECT_DOUBLE_EQ(sampler.sample(3, 0).cpuBusy, 0.3 * 100 + 0.7 * 30);
}

TEST(SystemSamplerCPUTest, NoTicksOrNoChangeKeepTheAverage) {
    FakeMachineStatistics stats;
    stats.ticksAnswer = CPUTicks{0, 0, 0, 0};
    SystemSampler sampler(stats);
    sampler.sample(1, 0);
    stats.ticksAnswer = CPUTicks{40, 0, 60, 0};
    EXPECT_DOUBLE_EQ(sampler.sample(2, 0).cpuBusy, 40);
    EXPECT_EQ(sampler.sample(3, 0).cpuBusy, 0);  // nothing moved: total 0
    stats.ticksAnswer.reset();
    EXPECT_EQ(sampler.sample(4, 0).cpuBusy, 0);  // unreadable: 0, baseline kept
    stats.ticksAnswer = CPUTicks{140, 0, 60, 0};
    // A 100-of-100 step from the {40, 0, 60, 0} reading, blended with 40, gives 58. Neither the
    // zero-total sample nor the unreadable one replaced the average or the baseline.
    EXPECT_DOUBLE_EQ(sampler.sample(5, 0).cpuBusy, 0.3 * 100 + 0.7 * 40);
}

// Page counts are multiplied by the 16384-byte page, while memTotal is taken from the installed
// figure as given.
TEST(SystemSamplerMemoryTest, PagesBecomeBytes) {
    FakeMachineStatistics stats;
    stats.page = 16384;
    stats.installed = 17'179'869'184;
    MemoryStatistics memory;
    memory.pages = VMPageCounts{.free = 10'000, .active = 3, .inactive = 4, .wired = 5, .compressor = 6,
                                .internal = 7'000, .purgeable = 1'000, .external = 50'000, .speculative = 2'000};
    memory.swap = SwapUsage{2'147'483'648, 1'073'741'824};
    stats.memoryAnswer = memory;
    stats.pressureAnswer = 2;
    stats.loadAnswer = LoadAverages{1.5, 1.25, 0.75};

    const MachineSample sample = SystemSampler(stats).sample(1'700'000'000, 321);
    EXPECT_EQ(sample.ts, 1'700'000'000);
    EXPECT_EQ(sample.processCount, 321);
    EXPECT_EQ(sample.memTotal, 17'179'869'184);
    EXPECT_EQ(sample.memFree, 10'000 * 16384);
    EXPECT_EQ(sample.memActive, 3 * 16384);
    EXPECT_EQ(sample.memInactive, 4 * 16384);
    EXPECT_EQ(sample.memWired, 5 * 16384);
    EXPECT_EQ(sample.memCompressed, 6 * 16384);
    // App memory is internal minus purgeable: 7,000 − 1,000 = 6,000 pages.
    EXPECT_EQ(sample.memApp, 6'000 * 16384);
    // 835,584,000 bytes are 51,000 pages: external 50,000 plus purgeable 1,000.
    EXPECT_EQ(sample.memCached, 835'584'000);
    EXPECT_EQ(sample.memSpeculative, 2'000 * 16384);
    // 1,032,192,000 bytes are 63,000 pages, matching free 10,000 plus the 51,000 cached pages plus
    // speculative 2,000.
    EXPECT_EQ(sample.memAvailable, 1'032'192'000);
    EXPECT_EQ(sample.swapTotal, 2'147'483'648);
    EXPECT_EQ(sample.swapUsed, 1'073'741'824);
    EXPECT_EQ(sample.pressure, 2);
    EXPECT_DOUBLE_EQ(sample.load1, 1.5);
    EXPECT_DOUBLE_EQ(sample.load5, 1.25);
    EXPECT_DOUBLE_EQ(sample.load15, 0.75);
}

TEST(SystemSamplerMemoryTest, EdgeCases) {
    FakeMachineStatistics stats;
    MemoryStatistics memory;
    memory.pages.internal = 100;
    memory.pages.purgeable = 300;
    stats.memoryAnswer = memory;
    // Internal 100 below purgeable 300 must give app memory 0, not a negative or wrapped count.
    const MachineSample purgeable = SystemSampler(stats).sample(1, 0);
    EXPECT_EQ(purgeable.memApp, 0);  // internal below purgeable
    EXPECT_EQ(purgeable.swapUsed, 0);
    EXPECT_EQ(purgeable.swapTotal, 0);
    EXPECT_EQ(purgeable.pressure, 1);  // unreadable pressure is normal

    // With no memory reading, every memory figure falls back to 0. Load is also unset here, so
    // load1 is 0.
    stats.memoryAnswer.reset();
    const MachineSample unreadable = SystemSampler(stats).sample(1, 0);
    EXPECT_EQ(unreadable.memFree, 0);
    EXPECT_EQ(unreadable.memAvailable, 0);
    EXPECT_EQ(unreadable.memTotal, 0);
    EXPECT_EQ(unreadable.load1, 0);
}

// Uses the default constructor on the real machine, so only ranges are checked. The first CPU
// figure is 0 because no baseline exists yet.
TEST(SystemSamplerLiveTest, ThisMachine) {
    SystemSampler sampler;
    const MachineSample first = sampler.sample(1, 0);
    EXPECT_GT(first.memTotal, 0);
    EXPECT_GT(first.memFree, 0);
    EXPECT_LE(first.memFree, first.memTotal);
    EXPECT_GT(first.memApp, 0);
    EXPECT_TRUE(first.pressure == 1 || first.pressure == 2 || first.pressure == 4);
    EXPECT_GE(first.swapTotal, first.swapUsed);
    EXPECT_EQ(first.cpuBusy, 0);
    const MachineSample second = sampler.sample(2, 0);
    EXPECT_GE(second.cpuBusy, 0);
    EXPECT_LE(second.cpuBusy, 100);
}

}  // namespace
}  // namespace quarn
