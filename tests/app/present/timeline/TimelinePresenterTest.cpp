/*
 * Tests for TimelinePresenter, which turns memory and swap samples, pressure incidents and app
 * install records into chart series, marker rules, grouped change lists, incident cards and header
 * texts. The helpers build evenly spaced samples and changes dated by a day string. chart takes
 * the samples, incidents, changes, a window in days and the current time, and its x range ends at
 * that time. One fixture switches the time zone so that day strings map to local midnight.
 */
#include <gtest/gtest.h>

#include "app/present/timeline/TimelinePresenter.h"
#include "kit/text/L10n.h"
#include "kit/text/Fmt.h"

namespace quarn {
namespace {

// Produces count samples starting at `from`, spaced `step` seconds apart, each with the same
// memory and swap figures.
std::vector<MachinePoint> points(std::size_t count, int64_t from, int64_t step, int64_t memUsed = 100,
                                 int64_t swapUsed = 50) {
    std::vector<MachinePoint> out;
    for (std::size_t k = 0; k < count; ++k) {
        MachinePoint p;
        p.ts = from + static_cast<int64_t>(k) * step;
        p.memUsed = memUsed;
        p.swapUsed = swapUsed;
        out.push_back(p);
    }
    return out;
}

// The path is derived from the name. The detail stays empty unless one is given.
AppChange change(std::string day, std::string kind, std::string name, std::optional<std::string> detail = {}) {
    AppChange c;
    c.day = std::move(day);
    c.kind = std::move(kind);
    c.name = std::move(name);
    c.path = "/Applications/" + c.name;
    c.detail = std::move(detail);
    return c;
}

TEST(TimelinePresenterTest, MetricPointsAlternateMemoryAndSwap) {
    // Each sample yields a memory entry, then a swap entry. The ids are the timestamp plus "-m" or
    // "-s", so two samples give four entries.
    const auto metric = TimelinePresenter::metricPoints(points(2, 1000, 60, 7, 3));
    ASSERT_EQ(metric.size(), 4u);
    EXPECT_EQ(metric[0].id, "1000-m");
    EXPECT_EQ(metric[0].series, "Used memory");
    EXPECT_EQ(metric[1].id, "1000-s");
    EXPECT_EQ(metric[1].series, "swap");
    EXPECT_EQ(metric[1].value, 3);
    EXPECT_EQ(metric[3].id, "1060-s");
}

TEST(TimelinePresenterTest, VerticalScale) {
    // The scale never goes below 1 GiB (2^30 bytes), so 900 MB of memory still draws against it.
    // Above that it leaves 8% headroom over the largest value: 2,000,000,000 bytes of swap gives
    // 2,160,000,000.
    EXPECT_EQ(TimelinePresenter::yUpper({}), 1'073'741'824.0);
    EXPECT_EQ(TimelinePresenter::yUpper(points(3, 0, 60, 900'000'000, 10)), 1'073'741'824.0);
    EXPECT_DOUBLE_EQ(TimelinePresenter::yUpper(points(3, 0, 60, 10, 2'000'000'000)), 2'160'000'000.0);
}

TEST(TimelinePresenterTest, PointMarksUpTo72MachinePoints) {
    const double now = 100'000;
    // Point marks appear only up to 72 samples; from 73 on the lines are drawn bare.
    for (const auto& [count, marks] : std::vector<std::pair<std::size_t, double>>{{72, TimelinePresenter::markDiameter}, {73, 0}, {1440, 0}}) {
        // A one-day window ending at `now`, with no incidents or changes.
        const auto chart = TimelinePresenter::chart(points(count, 20'000, 60), {}, {}, 1, now);
        ASSERT_EQ(chart.lines.size(), 2u);
        EXPECT_EQ(chart.lines[0].markSize, marks) << count;
        EXPECT_EQ(chart.lines[1].markSize, marks) << count;
        EXPECT_EQ(chart.lines[0].points.size(), count);  // every machine point is drawn
    }
}

TEST(TimelinePresenterTest, LegendHasExactlyMemoryAndSwap) {
    const auto chart = TimelinePresenter::chart(points(5, 1000, 60), {}, {}, 7, 2000);
    EXPECT_TRUE(chart.showLegend);
    std::vector<std::string> legend;
    for (const auto& line : chart.lines) {
        if (line.inLegend) legend.push_back(line.name);
    }
    EXPECT_EQ(legend, (std::vector<std::string>{"Used memory", "swap"}));
    // "swap" is never looked up: it stands as it is in Chinese too.
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto chinese = TimelinePresenter::chart(points(5, 1000, 60), {}, {}, 7, 2000);
    L10n::setLanguage(AppLanguage::english, false);
    ASSERT_EQ(chinese.lines.size(), 2u);
    EXPECT_EQ(chinese.lines[0].name, "已用内存");
    EXPECT_EQ(chinese.lines[1].name, "swap");
    // Memory is a solid blue line with the only filled area. Swap is an orange line dashed 4 on, 3
    // off.
    EXPECT_EQ(chart.lines[0].tint, Tint::blue);
    EXPECT_TRUE(chart.lines[0].dash.empty());
    EXPECT_EQ(chart.lines[1].tint, Tint::orange);
    EXPECT_EQ(chart.lines[1].dash, (std::vector<double>{4, 3}));
    ASSERT_EQ(chart.areas.size(), 1u);
    EXPECT_EQ(chart.areas[0].tint, Tint::blue);
}

// A night with the collector off is a gap in the chart, not a line drawn
// straight across it as if measured; both series and the fill stop there.
TEST(TimelinePresenterTest, LinesAndFillStopWhereNothingWasRecorded) {
    // Two runs of 60 one-minute samples, with the second starting 20 hours after the first.
    auto timeline = points(60, 10'000, 60);
    const auto later = points(60, 10'000 + 20 * 3600, 60);
    timeline.insert(timeline.end(), later.begin(), later.end());
    const auto chart = TimelinePresenter::chart(timeline, {}, {}, 1, 10'000 + 21 * 3600);
    ASSERT_EQ(chart.lines.size(), 2u);
    // Index 60 is the first sample after the gap, where every series and the fill restart.
    for (const auto& line : chart.lines) EXPECT_EQ(line.breaks, std::vector<std::size_t>{60}) << line.name;
    ASSERT_EQ(chart.areas.size(), 1u);
    EXPECT_EQ(chart.areas[0].breaks, std::vector<std::size_t>{60});

    // 120 contiguous samples one minute apart give no break.
    const auto steady = TimelinePresenter::chart(points(120, 10'000, 60), {}, {}, 1, 20'000);
    for (const auto& line : steady.lines) EXPECT_TRUE(line.breaks.empty()) << line.name;
    EXPECT_TRUE(steady.areas[0].breaks.empty());
}

class TimelineZoneTest : public testing::Test {
protected:
    // The previous TZ is saved and restored in TearDown. tzset makes the C library pick up the
    // change at once.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(TimelineZoneTest, InstallRulesAtLocalMidnightInsideTheWindow) {
    const std::vector<AppChange> changes = {
        change("2025-03-10", "added", "A"), change("2025-03-10", "added", "B"), change("2025-03-10", "added", "C"),
        change("2025-03-10", "removed", "D"), change("2025-03-10", "updated", "E"),
        change("2025-03-04", "added", "F"), change("bad-day", "added", "G")};
    const int64_t march10 = *Fmt::date("2025-03-10");
    EXPECT_EQ(march10, 1'741'536'000);  // 2025-03-10 00:00 in UTC+8
    // Only "added" entries produce days; removed and updated ones are skipped, and "bad-day",
    // which cannot be parsed, is dropped. The result is ascending: the 4th (six days earlier)
    // comes first, even though it is listed late.
    EXPECT_EQ(TimelinePresenter::changeDays(changes),
              (std::vector<int64_t>{march10 - 6 * 86'400, march10, march10, march10}));

    // One day shown: only the three markers of the 10th; the 4th lies outside.
    const double now = static_cast<double>(march10) + 12 * 3600;
    // One hour after midnight on the 10th, inside the one-day window. The other incident, five
    // days earlier, falls outside it.
    Incident inside;
    inside.start = march10 + 3600;
    Incident outside;
    outside.start = march10 - 5 * 86'400;
    const auto day = TimelinePresenter::chart({}, {inside, outside}, changes, 1, now);
    // The window ends at `now` and reaches back one day per day chosen.
    EXPECT_EQ(day.xMin, now - 86'400);
    EXPECT_EQ(day.xMax, now);
    std::vector<std::pair<double, Tint>> rules;
    for (const auto& rule : day.rules) rules.push_back({rule.x, rule.tint});
    const auto m = static_cast<double>(march10);
    // Install days become green rules at local midnight, one per added app, and incidents become
    // red rules at their start. In the week checked next, no incidents are passed, so its four
    // rules are the four install days.
    EXPECT_EQ(rules, (std::vector<std::pair<double, Tint>>{
                         {m, Tint::green}, {m, Tint::green}, {m, Tint::green}, {m + 3600, Tint::red}}));
    // A week shows the 4th too.
    EXPECT_EQ(TimelinePresenter::chart({}, {}, changes, 7, now).rules.size(), 4u);
}

TEST(TimelinePresenterTest, ChangesGroupedByDayNewestFirst) {
    // Groups come out newest day first, and within a day the input order is kept, so Beta comes
    // before Delta. Known kinds get a label and a tint: removed is red, updated is blue, added is
    // "New" in green. An unknown kind such as "fixed" is shown as it stands, in the secondary
    // tint.
    const std::vector<AppChange> changes = {change("2025-03-02", "added", "Alpha", "1.0"),
                                            change("2025-03-10", "removed", "Beta", ""),
                                            change("2025-03-09", "updated", "Gamma", "1.0 → 1.1"),
                                            change("2025-03-10", "fixed", "Delta")};
    const auto groups = TimelinePresenter::groupedChanges(changes);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].day, "2025-03-10");
    EXPECT_EQ(groups[1].day, "2025-03-09");
    EXPECT_EQ(groups[2].day, "2025-03-02");
    ASSERT_EQ(groups[0].changes.size(), 2u);
    EXPECT_EQ(groups[0].changes[0].name, "Beta");
    EXPECT_EQ(groups[0].changes[0].kindLabel, "Removed");
    EXPECT_EQ(groups[0].changes[0].kindTint, Tint::red);
    EXPECT_FALSE(groups[0].changes[0].detail);  // empty detail is not shown
    EXPECT_EQ(groups[0].changes[1].kindLabel, "fixed");
    EXPECT_EQ(groups[0].changes[1].kindTint, Tint::secondary);
    EXPECT_EQ(groups[1].changes[0].kindTint, Tint::blue);
    EXPECT_EQ(groups[2].changes[0].kindLabel, "New");
    EXPECT_EQ(groups[2].changes[0].kindTint, Tint::green);
    EXPECT_EQ(groups[2].changes[0].detail, "1.0");
}

TEST(TimelinePresenterTest, IncidentCards) {
    // The card's time is shown under TZ=UTC, which the test program sets.
    Incident incident;
    incident.start = 1'741'600'800;  // 2025-03-10 10:00 UTC
    incident.minutes = 12;
    // A peak pressure of 2 reads as a warning in orange; 4, below, reads as Critical in red.
    incident.peakPressure = 2;
    // 3 << 30 bytes is 3 GiB, shown as "3 GB".
    incident.maxSwap = int64_t{3} << 30;
    incident.maxMemory = int64_t{15} << 30;
    incident.top = {{1, "Safari", "Safari", 900 << 20},
                    {2, "WebContent", "Safari", 800 << 20},
                    {3, "java", "", 700 << 20},
                    {4, "four", std::nullopt, 1},
                    {5, "five", std::nullopt, 1}};
    auto card = TimelinePresenter::incidentCard(incident);
    EXPECT_EQ(card.when, "03-10 10:00");
    EXPECT_EQ(card.severity, "Pressure warning");
    EXPECT_EQ(card.severityTint, Tint::orange);
    EXPECT_EQ(card.minutes, "12 min");
    EXPECT_EQ(card.figures, "swap 3 GB · used 15 GB");
    // Of the five top processes only the first three are listed.
    ASSERT_EQ(card.processes.size(), 3u);
    EXPECT_FALSE(card.processes[0].attribution);  // equal to the name
    EXPECT_EQ(card.processes[1].attribution, "· Safari");
    EXPECT_FALSE(card.processes[2].attribution);  // empty
    EXPECT_EQ(card.processes[0].memory, "900 MB");

    incident.peakPressure = 4;
    card = TimelinePresenter::incidentCard(incident);
    EXPECT_EQ(card.severity, "Critical");
    EXPECT_EQ(card.severityTint, Tint::red);
}

TEST(TimelinePresenterTest, HeaderAndEmptyTexts) {
    // Even zero points keeps the plural form.
    EXPECT_EQ(TimelinePresenter::pointsText(0), "· 0 points");
    EXPECT_EQ(TimelinePresenter::noIncidentsText(7), "No memory-pressure warnings in the last 7 days.");
    // A one-day window takes the singular "day".
    EXPECT_EQ(TimelinePresenter::noIncidentsText(1), "No memory-pressure warnings in the last 1 day.");
    // Five (label, days) choices, from 1 day up to 30 days.
    const auto options = TimelinePresenter::windowOptions();
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[0], (std::pair<std::string, int64_t>{"1 day", 1}));
    EXPECT_EQ(options[4], (std::pair<std::string, int64_t>{"30 days", 30}));
}

}  // namespace
}  // namespace quarn
