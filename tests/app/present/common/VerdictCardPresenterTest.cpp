/*
 * Checks the verdict card presenter through its static functions. These cover the swap chip's text
 * and tint from a machine sample and a swap trend, the tints of the available-memory and CPU
 * chips, and the card that present builds before and after the first sample. Most checks are
 * tables of inputs and expected outputs. Expected byte sizes are written through Fmt::bytes, so
 * the tests follow its formatting rather than repeating it.
 */
#include <gtest/gtest.h>

#include "app/present/common/VerdictCardPresenter.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Binary units: a MiB is 1,048,576 bytes and a GiB is 1024 of those.
constexpr int64_t MiB = 1024 * 1024;
constexpr int64_t GiB = 1024 * MiB;

// A 16 GiB machine with half of it available, where only swap use varies; every other field keeps
// its default.
MachineSample machineWithSwap(int64_t swapUsed) {
    MachineSample m;
    m.memTotal = 16 * GiB;
    m.memAvailable = 8 * GiB;
    m.swapUsed = swapUsed;
    return m;
}

// Samples default to 10, so a trend is held back only in the cases that lower the count on
// purpose.
SwapTrend trend(int64_t delta, double hours, int64_t samples = 10) {
    SwapTrend t;
    t.delta = delta;
    t.hours = hours;
    t.samples = samples;
    return t;
}

TEST(VerdictCardPresenterTest, SwapValueTable) {
    const auto machine = machineWithSwap(2 * GiB);
    const std::string size = Fmt::bytes(2 * GiB);
    struct Case {
        const char* name;
        std::optional<MachineSample> machine;
        std::optional<SwapTrend> trend;
        std::string expected;
    };
    // Worked examples: hours are shown rounded, so 0.75 reads 45m, 5.6 reads 6h and 1.5 reads 2h,
    // rounding away from zero. Growth of exactly 150 MiB in one hour is shown, but 512 MiB over
    // 5.6 hours (about 91 MiB an hour) reads flat. A shrinking trend uses the minus sign U+2212,
    // not a hyphen. With no machine the value is the em dash whatever the trend.
    const Case cases[] = {
        {"no machine", std::nullopt, trend(GiB, 6), "\u2014"},
        {"no trend", machine, std::nullopt, size},
        {"one sample", machine, trend(GiB, 6, 1), size},
        {"0.4 hours", machine, trend(150 * MiB, 0.4, 2), size},
        {"0.75 hours growing", machine, trend(150 * MiB, 0.75, 2), size + " \u00B7 45m +" + Fmt::bytes(150 * MiB)},
        {"half an hour", machine, trend(0, 0.5), size + " \u00B7 30m flat"},
        {"flat over six hours", machine, trend(100 * MiB, 6), size + " \u00B7 6h flat"},
        {"shrinking", machine, trend(-2 * GiB, 3), size + " \u00B7 3h \u2212" + Fmt::bytes(2 * GiB)},
        {"5.6 hours round to 6", machine, trend(GiB, 5.6), size + " \u00B7 6h +1 GB"},
        {"512 MiB over 5.6 hours is flat", machine, trend(512 * MiB, 5.6), size + " \u00B7 6h flat"},
        {"exactly 150 MiB per hour", machine, trend(150 * MiB, 1), size + " \u00B7 1h +150 MB"},
        {"1.5 hours round away from zero", machine, trend(0, 1.5), size + " \u00B7 2h flat"},
    };
    for (const auto& c : cases) EXPECT_EQ(VerdictCardPresenter::swapValue(c.machine, c.trend), c.expected) << c.name;
}

// A machine without any swap area shows "None" in the swap chip, whatever
// the trend; the chip's title stays "swap" in both languages, "None" is looked up.
TEST(VerdictCardPresenterTest, NoSwapAreaReadsNone) {
    MachineSample none = machineWithSwap(0);
    EXPECT_EQ(VerdictCardPresenter::swapValue(none, trend(0, 6)), "None");
    // A 1 GiB swap area with nothing used and no trend reads as the dash, not "None" and not a
    // zero size.
    none.swapTotal = GiB;
    EXPECT_EQ(VerdictCardPresenter::swapValue(none, std::nullopt), "\u2014");
    // English is restored right after present returns. The chips built in Chinese are checked
    // afterwards, and later tests still read English.
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto content = VerdictCardPresenter::present(std::nullopt, machineWithSwap(0), 1, std::nullopt);
    L10n::setLanguage(AppLanguage::english, false);
    // Five memory chips, with swap the last at index 4.
    ASSERT_EQ(content.memoryChips.size(), 5u);
    EXPECT_EQ(content.memoryChips[4].title, "swap");
    EXPECT_EQ(content.memoryChips[4].value, "无");
}

TEST(VerdictCardPresenterTest, ChipTintTable) {
    struct SwapCase {
        const char* name;
        std::optional<SwapTrend> trend;
        Tint expected;
    };
    // Only 3 GiB of growth over 6 hours turns the swap chip orange. Growth of 2 GiB over 6 hours,
    // fast shrinking and a 0.2-hour window all stay primary.
    const SwapCase swapCases[] = {
        {"no trend", std::nullopt, Tint::primary},
        {"3 GiB over 6 h", trend(3 * GiB, 6), Tint::orange},
        {"2 GiB over 6 h", trend(2 * GiB, 6), Tint::primary},
        {"shrinking fast", trend(-3 * GiB, 1), Tint::primary},
        {"too short a window", trend(GiB, 0.2), Tint::primary},
    };
    for (const auto& c : swapCases) EXPECT_EQ(VerdictCardPresenter::swapTint(c.trend), c.expected) << c.name;

    struct AvailableCase {
        const char* name;
        int64_t total;
        int64_t available;
        int64_t freePlusCached;
        Tint expected;
    };
    // With available at zero, free plus cached stands in for it: 1 GiB of 16 (6.25 %) is orange
    // and 1.5 GiB (9.4 %) is green. A zero total is orange.
    const AvailableCase availableCases[] = {
        {"1 GiB of 16 is 6.25 %", 16 * GiB, 0, GiB, Tint::orange},
        {"1.5 GiB of 16 is 9.4 %", 16 * GiB, 0, GiB + GiB / 2, Tint::green},
        {"available reported", 16 * GiB, 4 * GiB, 0, Tint::green},
        {"no total", 0, 4 * GiB, 0, Tint::orange},
    };
    for (const auto& c : availableCases) {
        MachineSample m;
        m.memTotal = c.total;
        m.memAvailable = c.available;
        // Free plus cached is split into two halves, so only their sum matters; for example, 1.5
        // GiB becomes 768 MiB free and 768 MiB cached.
        m.memFree = c.freePlusCached / 2;
        m.memCached = c.freePlusCached - m.memFree;
        EXPECT_EQ(VerdictCardPresenter::availableTint(m), c.expected) << c.name;
    }

    // CPU busy at exactly 60 stays primary and 60.1 turns orange, so the limit itself is not a
    // warning. A missing sample stays primary.
    MachineSample busy;
    busy.cpuBusy = 60;
    EXPECT_EQ(VerdictCardPresenter::cpuTint(busy), Tint::primary);
    busy.cpuBusy = 60.1;
    EXPECT_EQ(VerdictCardPresenter::cpuTint(busy), Tint::orange);
    EXPECT_EQ(VerdictCardPresenter::cpuTint(std::nullopt), Tint::primary);
}

TEST(VerdictCardPresenterTest, BeforeTheFirstSample) {
    // With no verdict and no machine, only the process count of 412 is known. The card is green,
    // says it is sampling, shows CPU as 0.0%, and has no memory chips.
    const auto content = VerdictCardPresenter::present(std::nullopt, std::nullopt, 412, std::nullopt);
    EXPECT_EQ(content.level, Tint::green);
    EXPECT_EQ(content.icon, "checkmark.circle.fill");
    EXPECT_EQ(content.headline, "Sampling…");
    EXPECT_EQ(content.note, "The first sample takes 2 seconds to compute CPU usage");
    EXPECT_TRUE(content.details.empty());
    const std::vector<ChipContent> chips = {
        {"CPU", "0.0%", Tint::primary}, {"Load", "0.00", Tint::secondary}, {"Processes", "412", Tint::secondary}};
    EXPECT_EQ(content.machineChips, chips);
    EXPECT_FALSE(content.showsMemory);
    EXPECT_TRUE(content.memoryChips.empty());
}

TEST(VerdictCardPresenterTest, LevelsAndMemoryChips) {
    struct Case {
        int64_t level;
        Tint tint;
        const char* icon;
    };
    // Levels 0, 1 and 2 map to green, orange and red. The out-of-range level 7 falls back to the
    // same green and check mark as level 0.
    const Case cases[] = {{0, Tint::green, "checkmark.circle.fill"},
                          {1, Tint::orange, "exclamationmark.circle.fill"},
                          {2, Tint::red, "exclamationmark.triangle.fill"},
                          {7, Tint::green, "checkmark.circle.fill"}};
    for (const auto& c : cases) {
        const Verdict verdict{c.level, "Headline", {"one", "two"}};
        EXPECT_EQ(VerdictCardPresenter::levelTint(verdict), c.tint) << c.level;
        EXPECT_EQ(VerdictCardPresenter::levelIcon(verdict), c.icon) << c.level;
    }

    MachineSample m = machineWithSwap(GiB);
    m.memApp = 4 * GiB;
    m.memWired = 2 * GiB;
    m.memCompressed = GiB;
    m.memCached = 3 * GiB;
    m.load1 = 1.234;
    m.cpuBusy = 12.34;
    // Given a machine sample, the card carries the verdict's headline and details and has no note.
    const auto content = VerdictCardPresenter::present(Verdict{1, "Worth a look", {"a", "b"}}, m, 7, std::nullopt);
    EXPECT_EQ(content.headline, "Worth a look");
    EXPECT_EQ(content.details, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(content.note.has_value());
    // CPU 12.34 shows one decimal, "12.3%", and load 1.234 shows two, "1.23".
    EXPECT_EQ(content.machineChips[0].value, "12.3%");
    EXPECT_EQ(content.machineChips[1].value, "1.23");
    ASSERT_TRUE(content.showsMemory);
    // Used is 7 GiB: app 4 plus wired 2 plus compressed 1, with cached left out. Available is
    // green at 8 of 16 GiB. Swap shows its size alone because there is no trend.
    const std::vector<ChipContent> memory = {
        {"Available", Fmt::bytes(8 * GiB), Tint::green},
        {"Used", Fmt::bytes(7 * GiB), Tint::secondary},
        {"Cached", Fmt::bytes(3 * GiB), Tint::secondary},
        {"Compressed", Fmt::bytes(GiB), Tint::secondary},
        {"swap", Fmt::bytes(GiB), Tint::primary},
    };
    EXPECT_EQ(content.memoryChips, memory);
}

}  // namespace
}  // namespace quarn
