/*
 * Tests MenuBarPanelPresenter, which builds the menu-bar panel's content. It covers the header per
 * verdict level, memory chips and their boundary cases, the top four group rows, the count of
 * today's memory-pressure events, the fixed button list and the collector footer. present()
 * assembles one MenuBarPanelInput into the whole panel, while chips, groupRows, pressureLine and
 * buttons are also called alone.
 */
#include <gtest/gtest.h>

#include "kit/text/L10n.h"

#include <cstdlib>
#include <ctime>

#include "app/present/menubar/MenuBarPanelPresenter.h"
#include "platform/LocalTime.h"

namespace quarn {
namespace {

// Used is app + wired + compressed, 11 of 16 GiB, which is 68.75%, shown as "69%". Available is 4
// GiB, 25% of total, so its chip is green.
MachineSample machine() {
    MachineSample m;
    m.memTotal = 16LL << 30;
    m.memApp = 8LL << 30;
    m.memWired = 2LL << 30;
    m.memCompressed = 1LL << 30;
    m.memAvailable = 4LL << 30;
    m.swapUsed = 512LL << 20;
    m.cpuBusy = 12.5;
    return m;
}

// Only the number of processes matters here, so they are default entries. Memory is the sum of
// footprint and rssFallback.
AppGroup group(const std::string& id, std::size_t processes, int64_t footprint, int64_t rss = 0) {
    AppGroup g;
    g.id = id;
    g.name = "App " + id;
    g.processes.resize(processes);
    g.footprint = footprint;
    g.rssFallback = rss;
    return g;
}

// Level 1 is orange and level 2 red. No verdict, level 0 and level 3 all get the green checkmark.
// The detail is the verdict's first detail line, or nullopt when it has none.
TEST(MenuBarPanelPresenterTest, HeaderPerVerdictLevel) {
    struct Case {
        const char* name;
        std::optional<Verdict> verdict;
        const char* icon;
        Tint color;
        const char* headline;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {"no verdict", std::nullopt, "checkmark.circle.fill", Tint::green, "Sampling…", std::nullopt},
        {"level 0", Verdict{0, "Fine", {"a", "b"}}, "checkmark.circle.fill", Tint::green, "Fine", std::string("a")},
        {"level 1", Verdict{1, "Look", {"x"}}, "exclamationmark.circle.fill", Tint::orange, "Look", std::string("x")},
        {"level 2", Verdict{2, "Short", {}}, "exclamationmark.triangle.fill", Tint::red, "Short", std::nullopt},
        {"level 3", Verdict{3, "Odd", {}}, "checkmark.circle.fill", Tint::green, "Odd", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarPanelInput input;
        input.verdict = c.verdict;
        const auto content = MenuBarPanelPresenter::present(input);
        EXPECT_EQ(content.icon, c.icon);
        EXPECT_EQ(content.color, c.color);
        EXPECT_EQ(content.headline, c.headline);
        EXPECT_EQ(content.detail, c.detail);
    }
}

TEST(MenuBarPanelPresenterTest, MemoryChips) {
    MenuBarPanelInput input;
    input.machine = machine();
    const auto content = MenuBarPanelPresenter::present(input);
    ASSERT_TRUE(content.showsMemory);
    const std::vector<ChipContent> expected = {
        {"Available", "4 GB", Tint::green},
        {"Used", "69%", Tint::primary},
        {"swap", "512 MB", Tint::primary},
        {"CPU", "12.5%", Tint::primary},
    };
    EXPECT_EQ(content.chips, expected);
    EXPECT_EQ(content.usedHelp, "11 GB / 16 GB");
    // "swap" and "CPU" stand as they are in Chinese; the others are looked up.
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto chinese = MenuBarPanelPresenter::present(input);
    // English is restored before any ASSERT can return early, because this plain TEST has no
    // TearDown to do it.
    L10n::setLanguage(AppLanguage::english, false);
    ASSERT_EQ(chinese.chips.size(), 4u);
    EXPECT_EQ(chinese.chips[0].title, "可用");
    EXPECT_EQ(chinese.chips[2].title, "swap");
    EXPECT_EQ(chinese.chips[3].title, "CPU");

    // Without a machine sample the memory section is hidden.
    EXPECT_FALSE(MenuBarPanelPresenter::present(MenuBarPanelInput{}).showsMemory);
}

// The available chip is green when available is at least 8% of total (800/10000 green, 799
// orange). When available is not positive, free + speculative + cached stands in: 3×300 = 900 is
// green and 3×200 = 600 is orange. A total of 0 is always orange.
TEST(MenuBarPanelPresenterTest, AvailableChipAndSwapEdges) {
    struct Case {
        const char* name;
        int64_t total;
        int64_t available;
        int64_t fallbackEach;  // free, speculative and cached, each
        int64_t swap;
        Tint tint;
        const char* availableText;
        const char* swapText;
        const char* used;
    };
    const Case cases[] = {
        {"exactly 8 %: green", 10000, 800, 0, 0, Tint::green, "800 bytes", "—", "0%"},
        {"just below 8 %: orange", 10000, 799, 0, 0, Tint::orange, "799 bytes", "—", "0%"},
        {"no available figure: free + speculative + cached", 10000, 0, 300, 2048, Tint::green, "900 bytes",
         "2 KB", "0%"},
        {"negative available: the fallback decides orange", 10000, -5, 200, 0, Tint::orange, "600 bytes", "—",
         "0%"},
        {"total 0: orange whatever the value", 0, 5000, 0, 0, Tint::orange, "5 KB", "—", "0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineSample m;
        m.memTotal = c.total;
        m.memAvailable = c.available;
        m.memFree = m.memSpeculative = m.memCached = c.fallbackEach;
        m.swapUsed = c.swap;
        // A non-zero swap area with zero swap used shows "—", unlike no swap area at all.
        m.swapTotal = 2LL << 30;  // a swap area, used or not
        const auto chips = MenuBarPanelPresenter::chips(m);
        ASSERT_EQ(chips.size(), 4u);
        EXPECT_EQ(chips[0].tint, c.tint);
        EXPECT_EQ(chips[0].value, c.availableText);
        EXPECT_EQ(chips[1].value, c.used);
        EXPECT_EQ(chips[2].value, c.swapText);
    }
    // No swap area at all: the chip says so rather than showing a size.
    MachineSample none;
    none.memTotal = 10000;
    // swapTotal is left at 0 here, so the chip reads "None".
    EXPECT_EQ(MenuBarPanelPresenter::chips(none)[2].value, "None");
}

// At most four rows are shown; with equal memory they keep the input order. The ×N count appears
// only from two processes up.
TEST(MenuBarPanelPresenterTest, TopFourGroups) {
    std::vector<AppGroup> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(group(std::to_string(i), static_cast<std::size_t>(i), 1LL << 20));
    const auto rows = MenuBarPanelPresenter::groupRows(seven);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].id, "0");
    EXPECT_EQ(rows[3].id, "3");
    EXPECT_EQ(rows[0].count, std::nullopt) << "no processes";
    EXPECT_EQ(rows[1].count, std::nullopt) << "one process";
    EXPECT_EQ(rows[2].count, std::optional<std::string>("\u00D72"));
    EXPECT_EQ(rows[3].count, std::optional<std::string>("\u00D73"));

    // The memory column adds footprint and RSS fallback: 1 GiB + 512 MiB shows as "1.5 GB".
    const auto two = MenuBarPanelPresenter::groupRows({group("a", 1, 1LL << 30, 512LL << 20), group("b", 2, 0, 2048)});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name, "App a");
    EXPECT_EQ(two[0].memory, "1.5 GB") << "footprint and RSS fallback together";
    EXPECT_EQ(two[1].memory, "2 KB");

    // With no groups a "Sampling…" placeholder replaces the list, and any group removes it.
    MenuBarPanelInput none;
    const auto empty = MenuBarPanelPresenter::present(none);
    EXPECT_TRUE(empty.groups.empty());
    EXPECT_EQ(empty.groupsPlaceholder, std::optional<std::string>("Sampling…"));
    none.groups = {group("a", 1, 1)};
    EXPECT_FALSE(MenuBarPanelPresenter::present(none).groupsPlaceholder.has_value());
}

// Pins TZ so that "today" does not depend on the host, and restores the previous TZ afterwards, or
// unsets it if there was none. tzset and localtime::reloadTimeZone follow each change so the new
// zone takes effect.
class MenuBarPressureLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        localtime::reloadTimeZone();
    }
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        localtime::reloadTimeZone();
    }
    static Incident incident(int64_t start, int64_t minutes) {
        Incident i;
        i.start = start;
        i.minutes = minutes;
        return i;
    }
    std::optional<std::string> saved_;
};

TEST_F(MenuBarPressureLineTest, CountsOnlyEventsThatStartedToday) {
    // 2025-03-10 00:00 in Shanghai (UTC+8) is 2025-03-09 16:00 UTC.
    const int64_t midnight = 1741536000;
    // now lies 15 h after the test's local midnight, so midnight starts the counted day.
    const double now = static_cast<double>(midnight) + 15 * 3600 + 0.7;
    struct Case {
        const char* name;
        std::vector<Incident> incidents;
        std::optional<std::string> line;
    };
    // Only events starting at or after local midnight count, and the longest is taken from those
    // alone. With none the line is nullopt, and the wording switches between "event" and "events".
    const Case cases[] = {
        {"none", {}, std::nullopt},
        {"three today", {incident(midnight + 36000, 12), incident(midnight + 100, 40), incident(midnight + 7200, 5)},
         std::string("3 memory-pressure events today, longest 40 min")},
        {"one at midnight exactly counts", {incident(midnight, 2)},
         std::string("1 memory-pressure event today, longest 2 min")},
        {"23:50 yesterday lasting into today does not count", {incident(midnight - 600, 90)}, std::nullopt},
        {"yesterday's long one is not the longest",
         {incident(midnight + 60, 7), incident(midnight - 600, 90)},
         std::string("1 memory-pressure event today, longest 7 min")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MenuBarPanelPresenter::pressureLine(c.incidents, now), c.line);
    }
}

// Order is fixed, and only the update button carries a help text.
TEST(MenuBarPanelPresenterTest, ButtonsInOrder) {
    const auto buttons = MenuBarPanelPresenter::buttons();
    const std::vector<MenuBarButton> expected = {
        {MenuCommand::openPanel, "Open panel", "macwindow", std::nullopt},
        {MenuCommand::deepScan, "Deep scan", "wand.and.stars", std::nullopt},
        {MenuCommand::checkForUpdates, "Update", "arrow.triangle.2.circlepath", std::string("Check for updates")},
        {MenuCommand::quit, "Quit", "power", std::nullopt},
    };
    EXPECT_EQ(buttons, expected);
}

// The collector counts as running when the status flag says so or the last flush is under 180 s
// old (179 s yes, 180 s no). No status or no flush means not running.
TEST(MenuBarPanelPresenterTest, CollectorFooter) {
    constexpr double now = 1'700'000'000;
    struct Case {
        const char* name;
        std::optional<AgentInstaller::Status> status;
        bool running;
    };
    AgentInstaller::Status recent;
    recent.lastFlush = static_cast<int64_t>(now) - 179;
    AgentInstaller::Status stale;
    stale.lastFlush = static_cast<int64_t>(now) - 180;
    AgentInstaller::Status byPid;
    byPid.running = true;
    const Case cases[] = {
        {"no status", std::nullopt, false},
        {"flush 179 s ago", recent, true},
        {"flush 180 s ago", stale, false},
        {"running flag", byPid, true},
        {"no flush", AgentInstaller::Status{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuBarPanelInput input;
        input.agentStatus = c.status;
        input.now = now;
        const auto content = MenuBarPanelPresenter::present(input);
        EXPECT_EQ(content.agentRunning, c.running);
        EXPECT_EQ(content.footerDot, c.running ? Tint::green : Tint::orange);
        EXPECT_EQ(content.footerTitle, c.running ? "Collector running" : "Collector not running");
        EXPECT_EQ(content.footerNote, "Local · no upload");
    }
}

}  // namespace
}  // namespace quarn
