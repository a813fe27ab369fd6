/*
 * Checks the Tab enumeration's helpers: the order of allCases, the raw-value round trip, and each
 * case's title, icon and subtitle. It also checks that titles follow the language chosen at the
 * moment they are read, and how an initial tab is picked from an optional environment value.
 * Finally it checks the sidebar layout: a Diagnose section with the first nine cases, each with a
 * subtitle, and a Configure section holding Settings without one.
 */
#include <gtest/gtest.h>

#include "app/present/shell/SidebarPresenter.h"
#include "app/present/shell/Tab.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// One expected row per tab, listed in the order allCases must have.
struct TabRow {
    Tab tab;
    const char* raw;
    const char* title;
    const char* icon;
    const char* subtitle;
};

TEST(TabTest, EveryCaseHasItsRawValueTitleIconAndSubtitle) {
    const TabRow rows[] = {
        {Tab::now, "now", "Now", "gauge.with.dots.needle.67percent", "Who uses resources"},
        {Tab::hierarchy, "hierarchy", "Hierarchy", "point.3.connected.trianglepath.dotted", "Parent/child process tree"},
        {Tab::growth, "growth", "Growth", "chart.line.uptrend.xyaxis", "Which process keeps growing"},
        {Tab::suspicious, "suspicious", "Suspicious", "exclamationmark.triangle", "Orphans, duplicates, idle"},
        {Tab::input, "input", "Input", "keyboard", "Mouse, keyboard, compositor"},
        {Tab::thermal, "thermal", "Thermal", "thermometer.medium", "Which app is generating heat"},
        {Tab::timeline, "timeline", "Timeline", "calendar", "What changed, and when"},
        {Tab::startup, "startup", "Startup", "power", "Autostart entries and services"},
        {Tab::disk, "disk", "Disk", "internaldrive", "How much each app uses"},
        {Tab::settings, "settings", "Settings", "gearshape", "Collector and data"},
    };
    // Stops before indexing when the counts differ, so the loop never reads past either array.
    ASSERT_EQ(tab::allCases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(tab::allCases[i], row.tab) << row.raw;
        EXPECT_EQ(tab::rawValue(row.tab), row.raw);
        // Parsing the literal raw string must give back the same case, so rawValue and fromRaw
        // round-trip.
        EXPECT_EQ(tab::fromRaw(row.raw), row.tab);
        EXPECT_EQ(tab::title(row.tab), row.title);
        EXPECT_EQ(tab::icon(row.tab), row.icon);
        EXPECT_EQ(tab::subtitle(row.tab), row.subtitle);
    }
}

// A title read under Chinese stays Chinese after the switch, while a fresh read returns English.
// The test ends in English for the tests after it.
TEST(TabTest, TitlesAreLookedUpEachTimeTheyAreRead) {
    L10n::setLanguage(AppLanguage::chinese, false);
    const std::string chinese = tab::title(Tab::disk);
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_NE(chinese, "Disk");
    EXPECT_EQ(tab::title(Tab::disk), "Disk");
}

// Matching is exact: a capitalised, padded, unknown or empty value falls back to Now, just as an
// absent one does.
TEST(TabTest, InitialTabFromTheEnvironment) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        Tab expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, Tab::now},
        {"disk", "disk", Tab::disk},
        {"settings", "settings", Tab::settings},
        {"capitalised", "Disk", Tab::now},
        {"unknown", "memory", Tab::now},
        {"empty", "", Tab::now},
        {"padded", " disk", Tab::now},
    };
    for (const auto& c : cases) EXPECT_EQ(tab::initialFromEnvironment(c.value), c.expected) << c.name;
}

// The loop relies on Settings being the last of ten cases, since the first nine fill Diagnose in
// order.
TEST(SidebarPresenterTest, DiagnoseHoldsNinePagesAndConfigureHoldsSettingsWithoutSubtitle) {
    const auto sections = SidebarPresenter::sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].header, "Diagnose");
    ASSERT_EQ(sections[0].rows.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(sections[0].rows[i].tab, tab::allCases[i]);
        EXPECT_TRUE(sections[0].rows[i].subtitle.has_value());
    }
    EXPECT_EQ(sections[1].header, "Configure");
    ASSERT_EQ(sections[1].rows.size(), 1u);
    EXPECT_EQ(sections[1].rows[0].tab, Tab::settings);
    EXPECT_EQ(sections[1].rows[0].title, "Settings");
    EXPECT_EQ(sections[1].rows[0].icon, "gearshape");
    EXPECT_FALSE(sections[1].rows[0].subtitle.has_value());
}

}  // namespace
}  // namespace quarn
