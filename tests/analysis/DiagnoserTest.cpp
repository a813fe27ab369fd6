/*
 * Checks Diagnoser::verdict end to end: the level and headline it picks from a MachineSample's
 * pressure, available share, swap trend and CPU, and the detail lines it writes for memory, swap
 * and the top consumer group. The English strings below are the expected headlines. The Chinese
 * part also checks formatText's positional arguments and that L10n's table holds those rows. Some
 * tests switch the process-wide language with L10n::setLanguage and must switch back to English
 * before returning, because every other test expects English text.
 */
#include <gtest/gtest.h>

#include "analysis/Fixtures.h"
#include "kit/analysis/Aggregator.h"
#include "kit/analysis/Diagnoser.h"
#include "kit/text/L10n.h"
#include "kit/text/TextFormat.h"

namespace quarn {
namespace {

using test::GiB;
using test::MiB;
using test::ProcessBuilder;

// Headlines that several cases share; the other headlines are spelled out in the case that
// produces them.
const char* const fine = "Memory is fine, running smoothly";
const char* const critical = "Memory is critically low; the system is reclaiming aggressively";
const char* const warning = "Memory pressure warning: the system is compressing and swapping";
const char* const steady = "Memory is fine, but something is steadily using it";
const char* const low = "Reclaimable memory is low, but there is no pressure yet";
const char* const saturated = "CPU is saturated";

// 100 GiB installed, so a whole number of GiB available is that many percent.
MachineSample machine(int32_t pressure, int64_t availableGiB, double cpuBusy = 10) {
    MachineSample sample;
    sample.memTotal = 100 * GiB;
    sample.memAvailable = availableGiB * GiB;
    // App, wired and compressed add up to 50 GiB, and that sum, not total minus available, is the
    // "Used 50 GB" figure in the first detail line.
    sample.memApp = 40 * GiB;
    sample.memWired = 8 * GiB;
    sample.memCompressed = 2 * GiB;
    sample.memCached = 3 * GiB;
    // A nonzero swapUsed makes the swap sentence start with "swap 512 MB" rather than a dash.
    sample.swapUsed = 512 * MiB;
    sample.pressure = pressure;
    sample.cpuBusy = cpuBusy;
    return sample;
}

// The growth rate the diagnoser judges is delta divided by hours: trend(4 * GiB, 2) grows 2 GiB
// per hour.
SwapTrend trend(int64_t delta, double hours) {
    SwapTrend value;
    value.delta = delta;
    value.hours = hours;
    return value;
}

// Level 0 is fine, 1 is a notice and 2 is the worst; name becomes the gtest case name.
struct HeadlineCase {
    const char* name;
    MachineSample machine;
    std::optional<SwapTrend> trend;
    int64_t level;
    std::string headline;
};

class VerdictHeadlineTest : public testing::TestWithParam<HeadlineCase> {};

TEST_P(VerdictHeadlineTest, LevelAndHeadline) {
    const auto& c = GetParam();
    // Empty groups, so the verdict has no top-consumer line and only the level and headline matter
    // here.
    const auto verdict = Diagnoser::verdict(c.machine, {}, c.trend);
    EXPECT_EQ(verdict.level, c.level);
    // CPU busy above 85 percent sets the saturated headline and raises a fine level to 1, but it
    // never lowers a level of 2 (cpuKeepsPressure); 85 exactly stays fine.
    EXPECT_EQ(verdict.headline, c.headline);
}

// With memTotal 0 the available share cannot be taken, and the noTotalCountsAsLow case shows it is
// then judged low.
MachineSample withoutTotal() {
    auto sample = machine(1, 50);
    sample.memTotal = 0;
    return sample;
}

// Pressure 2 or more gives level 2 whatever the swap trend. Otherwise the available share decides:
// 5 percent reads low, 6 stays fine. Swap growing over 1.5 GiB per hour (4 GiB in 2 h) is level 2
// with 10 percent left but only the steady notice at 12 or 20 percent; exactly 1.5 GiB per hour is
// steady; 0.4 GiB per hour stays fine; 0.2 GiB per hour falls back to the share. A 0.2-hour window
// and shrinking swap are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictHeadlineTest,
    testing::Values(
        HeadlineCase{"criticalPressure", machine(4, 50), std::nullopt, 2, critical},
        HeadlineCase{"warningPressure", machine(2, 50), std::nullopt, 2, warning},
        HeadlineCase{"pressureBeatsGrowth", machine(2, 5), trend(4 * GiB, 2), 2, warning},
        HeadlineCase{"lowRatio", machine(1, 5), std::nullopt, 1, low},
        HeadlineCase{"ratioExactlyAtLimit", machine(1, 6), std::nullopt, 0, fine},
        HeadlineCase{"noTotalCountsAsLow", withoutTotal(), std::nullopt, 1, low},
        HeadlineCase{"fastGrowthLittleLeft", machine(1, 10), trend(4 * GiB, 2), 2,
                     "Memory is under sustained pressure; swap grows 2 GB per hour"},
        HeadlineCase{"fastGrowthEnoughLeft", machine(1, 20), trend(4 * GiB, 2), 1, steady},
        HeadlineCase{"fastGrowthRatioExactlyAtLimit", machine(1, 12), trend(4 * GiB, 2), 1, steady},
        HeadlineCase{"growthExactlyFastLimit", machine(1, 10), trend(3 * GiB, 2), 1, steady},
        HeadlineCase{"growthExactlySteadyLimit", machine(1, 50), trend(2 * GiB, 5), 0, fine},
        HeadlineCase{"slowGrowthFallsToRatio", machine(1, 5), trend(1 * GiB, 5), 1, low},
        HeadlineCase{"shortWindowIgnored", machine(1, 50), trend(1 * GiB, 0.2), 0, fine},
        HeadlineCase{"shrinkingSwap", machine(1, 50), trend(-8 * GiB, 2), 0, fine},
        HeadlineCase{"cpuRaisesFine", machine(1, 50, 90), std::nullopt, 1, saturated},
        HeadlineCase{"cpuKeepsPressure", machine(4, 50, 90), std::nullopt, 2, saturated},
        HeadlineCase{"cpuOnSteadyGrowth", machine(1, 20, 85.5), trend(4 * GiB, 2), 1, saturated},
        HeadlineCase{"cpuExactlyAtLimit", machine(1, 50, 85), std::nullopt, 0, fine}),
    [](const testing::TestParamInfo<HeadlineCase>& info) { return std::string(info.param.name); });

// Available 6 GiB is the "Reclaimable" figure; whole GiB values show as GB with no decimals.
TEST(VerdictDetailsTest, MemoryAndSwapLinesWithoutTrend) {
    const auto verdict = Diagnoser::verdict(machine(1, 6), {}, std::nullopt);
    ASSERT_EQ(verdict.details.size(), 2u);
    EXPECT_EQ(verdict.details[0], "Used 50 GB / 100 GB (App 40 GB \u00b7 Wired 8 GB \u00b7 Compressed 2 GB)");
    EXPECT_EQ(verdict.details[1], "Reclaimable 6 GB (cached 3 GB) \u00b7 swap 512 MB");
}

// A default sample has no figures, so every amount renders as an em dash; swapTotal is set so the
// line says "swap —" rather than "no swap".
TEST(VerdictDetailsTest, MissingFiguresShowAsDash) {
    MachineSample empty;
    empty.swapTotal = 1 * GiB;  // a swap area with nothing in it
    const auto verdict = Diagnoser::verdict(empty, {}, std::nullopt);
    ASSERT_EQ(verdict.details.size(), 2u);
    EXPECT_EQ(verdict.details[0], "Used \u2014 / \u2014 (App \u2014 \u00b7 Wired \u2014 \u00b7 Compressed \u2014)");
    EXPECT_EQ(verdict.details[1], "Reclaimable \u2014 (cached \u2014) \u00b7 swap \u2014");
    // Available falls back to free + speculative + cached when the kernel gave none.
    empty.memFree = 1 * GiB;
    empty.memSpeculative = 1 * GiB;
    empty.memCached = 1 * GiB;
    EXPECT_EQ(Diagnoser::verdict(empty, {}, std::nullopt).details[1], "Reclaimable 3 GB (cached 1 GB) \u00b7 swap \u2014");
}

// firstGroupMemory is the total the first group's processes add up to; line is the expected third
// detail, absent when none is written.
struct TopCase {
    const char* name;
    int64_t firstGroupMemory;
    std::optional<std::string> line;
};

class TopConsumerTest : public testing::TestWithParam<TopCase> {};

TEST_P(TopConsumerTest, OnlyAboveTwoGigabytes) {
    const auto& c = GetParam();
    // The three "%@%n" processes come to exactly firstGroupMemory: that figure minus 2 MiB, plus 1
    // MiB twice. The name holds format specifiers to show a group name is printed as data, and the
    // "small" process makes a second, smaller group.
    const std::vector<EnrichedProcess> sample{
        ProcessBuilder(1, "%@%n").footprint(c.firstGroupMemory - 2 * MiB),
        ProcessBuilder(2, "%@%n").footprint(1 * MiB),
        ProcessBuilder(3, "%@%n").footprint(1 * MiB),
        ProcessBuilder(4, "small").footprint(1 * MiB),
    };
    const auto groups = Aggregator::groups(sample);
    const auto verdict = Diagnoser::verdict(machine(1, 50), groups, std::nullopt);
    // With no expected line the verdict must stop at its two fixed details.
    if (!c.line) {
        EXPECT_EQ(verdict.details.size(), 2u);
        return;
    }
    ASSERT_EQ(verdict.details.size(), 3u);
    EXPECT_EQ(verdict.details[2], *c.line);
}

// A group must exceed 2 GiB by at least one byte to be named; 2 GiB plus 1 byte still reads "2
// GB".
INSTANTIATE_TEST_SUITE_P(
    Cases, TopConsumerTest,
    testing::Values(TopCase{"exactlyTwoGigabytes", 2 * GiB, std::nullopt},
                    TopCase{"oneByteMore", 2 * GiB + 1, "Top consumer: %@%n 2 GB (3 processes)"},
                    TopCase{"large", 5 * GiB, "Top consumer: %@%n 5 GB (3 processes)"}),
    [](const testing::TestParamInfo<TopCase>& info) { return std::string(info.param.name); });

// A group of one process, 3 GiB, checks the singular "process".
TEST(VerdictDetailsTest, ATopConsumerOfOneProcessReadsInTheSingular) {
    const std::vector<EnrichedProcess> sample{ProcessBuilder(1, "editor").footprint(3 * GiB)};
    const auto verdict = Diagnoser::verdict(machine(1, 50), Aggregator::groups(sample), std::nullopt);
    ASSERT_EQ(verdict.details.size(), 3u);
    EXPECT_EQ(verdict.details[2], "Top consumer: editor 3 GB (1 process)");
}

// With no swap area at all there is no swap to be flat or to grow, however
// long the trend: the line says so instead of "swap —, flat …".
TEST(VerdictDetailsTest, NoSwapAreaIsSaidAsSuch) {
    // Both swap figures zero means no swap area; with pressure 1 and 50 percent available the
    // headline plays no part.
    MachineSample none = machine(1, 50);
    none.swapUsed = 0;
    none.swapTotal = 0;
    // A trend that would read "flat over the last 12 minutes" if there were swap; here the "no
    // swap" wording wins over it.
    SwapTrend flat = trend(0, 0.2);
    flat.samples = 12;
    EXPECT_EQ(Diagnoser::verdict(none, {}, flat).details[1], "Reclaimable 50 GB (cached 3 GB) · no swap");
    EXPECT_EQ(Diagnoser::verdict(none, {}, std::nullopt).details[1], "Reclaimable 50 GB (cached 3 GB) · no swap");
    // Switched back to English at the end of this block so later tests still get English text.
    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(Diagnoser::verdict(none, {}, flat).details[1], "可回收 50 GB（缓存 3 GB） · 没有 swap");
    L10n::setLanguage(AppLanguage::english, false);

    // An empty swap area is still swap.
    none.swapTotal = 2 * GiB;
    EXPECT_EQ(Diagnoser::verdict(none, {}, std::nullopt).details[1], "Reclaimable 50 GB (cached 3 GB) · swap —");
}

TEST(VerdictDetailsTest, NoGroupsNoTopConsumer) {
    EXPECT_EQ(Diagnoser::verdict(machine(1, 50), {}, std::nullopt).details.size(), 2u);
}

// A swap trend and the sentence it should give after the fixed "Reclaimable 50 GB (cached 3 GB) ·
// " prefix.
struct SwapCase {
    const char* name;
    SwapTrend trend;
    std::string swapText;  // what follows "Reclaimable ... · "
};

class SwapSentenceTest : public testing::TestWithParam<SwapCase> {};

TEST_P(SwapSentenceTest, SecondDetailLine) {
    const auto& c = GetParam();
    const auto verdict = Diagnoser::verdict(machine(1, 50), {}, c.trend);
    ASSERT_GE(verdict.details.size(), 2u);
    EXPECT_EQ(verdict.details[1], "Reclaimable 50 GB (cached 3 GB) \u00b7 " + c.swapText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapSentenceTest,
    testing::Values(
        SwapCase{"shortWindowIsFlat", trend(1 * GiB, 0.2),
                 "swap 512 MB, flat over the last 12 minutes (mostly historical, not a sign of trouble)"},
        SwapCase{"slowGrowthIsFlat", trend(200 * MiB, 2),
                 "swap 512 MB, flat over the last 2 hours (mostly historical, not a sign of trouble)"},
        SwapCase{"down", trend(-600 * MiB, 3),
                 "swap 512 MB, down 600 MB over the last 3 hours (the system is reclaiming)"},
        SwapCase{"up", trend(1 * GiB, 2), "swap 512 MB, up 1 GB over the last 2 hours \u2014 still swapping"},
        SwapCase{"exactlyStableLimitIsGrowth", trend(300 * MiB, 2),
                 "swap 512 MB, up 300 MB over the last 2 hours \u2014 still swapping"},
        SwapCase{"halfHourInMinutes", trend(0, 0.5),
                 "swap 512 MB, flat over the last 30 minutes (mostly historical, not a sign of trouble)"},
        SwapCase{"justUnderAnHour", trend(0, 0.99),
                 "swap 512 MB, flat over the last 59 minutes (mostly historical, not a sign of trouble)"},
        SwapCase{"oneAndAHalfHoursRoundUp", trend(0, 1.5),
                 "swap 512 MB, flat over the last 2 hours (mostly historical, not a sign of trouble)"},
        SwapCase{"oneHourIsSingular", trend(0, 1.2),
                 "swap 512 MB, flat over the last 1 hour (mostly historical, not a sign of trouble)"},
        SwapCase{"oneMinuteIsSingular", trend(0, 0.01),
                 "swap 512 MB, flat over the last 1 minute (mostly historical, not a sign of trouble)"},
        SwapCase{"twoAndAHalfHoursRoundUp", trend(0, 2.5),
                 "swap 512 MB, flat over the last 3 hours (mostly historical, not a sign of trouble)"},
        SwapCase{"largestShrink", trend(INT64_MIN, 6),
                 "swap 512 MB, down 8 EB over the last 6 hours (the system is reclaiming)"}),
    [](const testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// The Chinese swap sentences name their arguments by position, because
// Chinese tells the window before the amount. The rows below are the
// table's own; the arguments are given in the English key's order.
struct ChineseCase {
    // key is the English format used to look the row up; chinese is the row itself; arguments
    // follow the English key's order.
    const char* name;
    const char* key;
    const char* chinese;
    std::vector<FormatArg> arguments;
    const char* expected;
};

// Built once and shared, so both Chinese tests check the same rows.
const std::vector<ChineseCase>& chineseCases() {
    static const std::vector<ChineseCase> cases{
        {"down", "%@, down %@ over the last %@ (the system is reclaiming)", "%1$@，近 %3$@减少 %2$@（系统在回收）",
         formatArgs("swap 512 MB", "600 MB", "3 小时"), "swap 512 MB，近 3 小时减少 600 MB（系统在回收）"},
        {"flat", "%@, flat over the last %@ (mostly historical, not a sign of trouble)",
         "%1$@，近 %2$@基本没变（多为历史累积，不代表现在不够用）", formatArgs("swap 512 MB", "12 分钟"),
         "swap 512 MB，近 12 分钟基本没变（多为历史累积，不代表现在不够用）"},
        {"up", "%@, up %@ over the last %@ — still swapping", "%1$@，近 %3$@增加 %2$@，还在换页",
         formatArgs("swap 512 MB", "1 GB", "2 小时"), "swap 512 MB，近 2 小时增加 1 GB，还在换页"},
        // Data that looks like a format stays data.
        {"argumentsWithSpecifiers", "%@, down %@ over the last %@ (the system is reclaiming)",
         "%1$@，近 %3$@减少 %2$@（系统在回收）", formatArgs("%2$@", "%n", "%@"), "%2$@，近 %@减少 %n（系统在回收）"},
    };
    return cases;
}

// Calls formatText directly, so these rows are checked even without the diagnoser.
TEST(ChineseSwapSentenceTest, RowsReorderTheirArguments) {
    for (const auto& c : chineseCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatText(c.chinese, c.arguments), c.expected);
    }
}

// Checks that the table holds each row verbatim before trusting the verdict's output.
TEST(ChineseSwapSentenceTest, VerdictTellsTheSwapTrendInChinese) {
    for (const auto& c : chineseCases()) {
        ASSERT_TRUE(L10n::chinese().contains(c.key)) << c.key;
        EXPECT_EQ(L10n::chinese().at(c.key), c.chinese) << c.key;
    }
    // Every verdict is taken before the language is set back and before any check runs, so no
    // failing check can leave Chinese selected for later tests.
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto down = Diagnoser::verdict(machine(1, 50), {}, trend(-600 * MiB, 3));
    const auto flat = Diagnoser::verdict(machine(1, 50), {}, trend(1 * GiB, 0.2));
    const auto up = Diagnoser::verdict(machine(1, 50), {}, trend(1 * GiB, 2));
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_TRUE(down.details.at(1).ends_with("swap 512 MB，近 3 小时减少 600 MB（系统在回收）")) << down.details[1];
    EXPECT_TRUE(flat.details.at(1).ends_with("swap 512 MB，近 12 分钟基本没变（多为历史累积，不代表现在不够用）"))
        << flat.details[1];
    EXPECT_TRUE(up.details.at(1).ends_with("swap 512 MB，近 2 小时增加 1 GB，还在换页")) << up.details[1];
}

}  // namespace
}  // namespace quarn
