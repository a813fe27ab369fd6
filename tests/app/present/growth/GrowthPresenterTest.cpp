/*
 * Checks the growth list presenter. shownRows() filters the rows, cells() turns one GrowthRow and
 * a minimum span into the texts and tints of a table row, and rate() gives the bytes-per-day
 * figure behind the rate cell. Labels for kinds, day options and column headers are checked as
 * well. One test switches the process-wide language and restores English at its end.
 */
#include <gtest/gtest.h>

#include "app/present/growth/GrowthPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Every row starts at timestamp 1,000,000 and lasts span seconds (two hours by default), so the
// rate depends only on the memory change and the span.
GrowthRow row(int64_t id, int64_t first, int64_t last, int64_t span = 7200) {
    GrowthRow r;
    r.id = id;
    r.pid = 4242;
    r.name = "worker";
    r.firstTS = 1'000'000;
    r.lastTS = 1'000'000 + span;
    r.firstMemory = first;
    r.lastMemory = last;
    return r;
}

TEST(GrowthPresenterTest, ListsOnlyRowsThatGrewInTheModelsOrder) {
    // Rows 1 and 4 grew, by 490 bytes and by 1 byte; row 2 stayed level and row 3 shrank. The rows
    // shown keep the input order, not an order by size of growth.
    const std::vector<GrowthRow> rows = {row(1, 10, 500), row(2, 10, 10), row(3, 900, 100), row(4, 10, 11)};
    const auto shown = GrowthPresenter::shownRows(rows);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, 1);
    EXPECT_EQ(shown[1].id, 4);
    EXPECT_TRUE(GrowthPresenter::shownRows({row(1, 5, 5), row(2, 9, 1)}).empty());
}

TEST(GrowthPresenterTest, IncreaseAndRateCells) {
    struct Case {
        const char* name;
        GrowthRow row;
        double minimumSpan;
        const char* increase;
        Tint increaseTint;
        const char* rate;
        Tint rateTint;
    };
    // 64 MiB is the edge: an increase or a daily rate equal to it keeps its normal tint, and one
    // byte more turns orange.
    const int64_t m64 = 67'108'864;
    // At the minimum span, 1,000,000 bytes over 1800 s is 48,000,000 a day, shown as +45.8 MB/day.
    // Below the minimum there is no rate, and the tint is tertiary. A span under a minute is
    // divided as a full minute. An increase from INT64_MIN to INT64_MAX saturates, shown as +8 EB.
    const std::vector<Case> cases = {
        {"exactly 64 MiB stays secondary", row(1, 0, m64, 86'400), 1800, "+64 MB", Tint::secondary, "+64 MB/day",
         Tint::primary},
        {"one byte more is orange", row(1, 0, m64 + 1, 86'400), 1800, "+64 MB", Tint::orange, "+64 MB/day",
         Tint::orange},
        {"span just short of the minimum", row(1, 0, 1'000'000, 1799), 1800, "+977 KB", Tint::secondary,
         "Not enough samples", Tint::tertiary},
        {"span at the minimum", row(1, 0, 1'000'000, 1800), 1800, "+977 KB", Tint::secondary, "+45.8 MB/day",
         Tint::primary},
        {"short span divides by a minute", row(1, 0, 1'000'000, 30), 10, "+977 KB", Tint::secondary,
         "+1.34 GB/day", Tint::orange},
        {"no growth", row(1, 5, 5), 1800, "\u2014", Tint::secondary, "0/day", Tint::primary},
        {"saturated increase", row(1, INT64_MIN, INT64_MAX, 86'400), 1800, "+8 EB", Tint::orange, "+8 EB/day",
         Tint::orange},
    };
    for (const auto& c : cases) {
        const auto cells = GrowthPresenter::cells(c.row, c.minimumSpan);
        EXPECT_EQ(cells.increaseText, c.increase) << c.name;
        EXPECT_EQ(cells.increaseTint, c.increaseTint) << c.name;
        EXPECT_EQ(cells.rateText, c.rate) << c.name;
        EXPECT_EQ(cells.rateTint, c.rateTint) << c.name;
        // A rate counts as reliable exactly when it is not greyed out as tertiary.
        EXPECT_EQ(cells.rateReliable, c.rateTint != Tint::tertiary) << c.name;
    }
    // 1,000,000 bytes over 30 s, divided by 60 s: 1.44e9 bytes a day exactly.
    EXPECT_DOUBLE_EQ(*GrowthPresenter::rate(row(1, 0, 1'000'000, 30), 10), 1'440'000'000.0);
    // A minimum span of 1800 s is described to the user as 30 minutes.
    EXPECT_EQ(GrowthPresenter::cells(row(1, 0, 1, 10), 1800).rateHelp,
              "At least 30 minutes of data is needed to estimate a rate");
}

TEST(GrowthPresenterTest, NamesOwnerPidAndStart) {
    // Without an owner name, the process name is the display name and no separate process name is
    // shown; 7200 s reads as 2 hr.
    auto r = row(7, 1, 2);
    auto cells = GrowthPresenter::cells(r, 1800);
    EXPECT_EQ(cells.displayName, "worker");
    EXPECT_FALSE(cells.processName);
    EXPECT_EQ(cells.pidText, "4242");
    EXPECT_EQ(cells.startedText, "\u2014");
    EXPECT_EQ(cells.ownerText, "\u2014");
    EXPECT_EQ(cells.spanText, "2 hr");

    // An empty owner name, or one equal to the process name, still shows no separate process name.
    r.attributionName = "";
    EXPECT_FALSE(GrowthPresenter::cells(r, 1800).processName);
    r.attributionName = "worker";
    EXPECT_FALSE(GrowthPresenter::cells(r, 1800).processName);
    // With a distinct owner, the owner becomes the display name, the process name moves to its own
    // cell, and kind agent reads as User service.
    r.attributionName = "Editor";
    r.kind = "agent";
    r.startedAt = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
    cells = GrowthPresenter::cells(r, 1800);
    EXPECT_EQ(cells.displayName, "Editor");
    EXPECT_EQ(cells.processName, "worker");
    EXPECT_EQ(cells.ownerText, "User service");
    EXPECT_NE(cells.startedText.find("2023"), std::string::npos) << cells.startedText;
    EXPECT_NE(cells.startedText.find("22:13"), std::string::npos) << cells.startedText;
}

// The collector stores the system's owner name in English; in Chinese the
// name column says 系统 like the Owner column. A name that only reads
// "System" (an app of that name) is shown as typed.
TEST(GrowthPresenterTest, TheSystemsOwnerNameFollowsTheLanguage) {
    const struct {
        const char* name;
        std::optional<std::string> kind;
        std::optional<std::string> owner;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"system owner", "system", "System", "System", "系统"},
        {"an app called System", "app", "System", "System", "System"},
        {"an app", "app", "Editor", "Editor", "Editor"},
        {"no owner", std::nullopt, std::nullopt, "worker", "worker"},
    };
    // Only kind system translates the stored System name. An app named System keeps its name, and
    // a row without an owner falls back to the process name.
    for (const auto& c : cases) {
        GrowthRow r = row(1, 10, 500);
        r.kind = c.kind;
        r.attributionName = c.owner;
        L10n::setLanguage(AppLanguage::english, false);
        EXPECT_EQ(GrowthPresenter::cells(r, 1800).displayName, c.english) << c.name;
        L10n::setLanguage(AppLanguage::chinese, false);
        const GrowthCells cells = GrowthPresenter::cells(r, 1800);
        EXPECT_EQ(cells.displayName, c.chinese) << c.name;
        EXPECT_EQ(cells.ownerText, c.kind == "system" ? "系统" : (c.kind ? "应用" : "\u2014")) << c.name;
    }
    L10n::setLanguage(AppLanguage::english, false);
}

TEST(GrowthPresenterTest, KindLabelsDayLabelsAndSeriesHours) {
    // An unrecognised kind such as plugin maps to an em dash, the same as no kind at all.
    const std::vector<std::pair<std::optional<std::string>, std::string>> kinds = {
        {"app", "App"}, {"agent", "User service"}, {"daemon", "Daemon"}, {"system", "System"},
        {"unknown", "Unknown"}, {std::nullopt, "\u2014"}, {"plugin", "\u2014"}};
    for (const auto& [kind, label] : kinds) EXPECT_EQ(GrowthPresenter::kindLabel(kind), label);
    EXPECT_EQ(GrowthPresenter::dayOptionLabel(1), "1 day");
    EXPECT_EQ(GrowthPresenter::dayOptionLabel(14), "14 days");
    // Series hours are the day count times 24.
    EXPECT_EQ(GrowthPresenter::seriesHours(1), 24);
    EXPECT_EQ(GrowthPresenter::seriesHours(14), 336);
    EXPECT_EQ(GrowthPresenter::seriesHours(30), 720);
    EXPECT_EQ(GrowthPresenter::headers()[5], "PID");
}

}  // namespace
}  // namespace quarn
