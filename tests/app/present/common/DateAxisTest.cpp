// The time axis's labels: a date label sits on a local midnight and a time
// label on a whole local hour (or minute), in the zone the user is in, so a
// mark never falls under the wrong day; no two labels read alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/present/common/DateAxis.h"
#include "platform/LocalTime.h"

namespace quarn {
namespace {

// Pins TZ for the test's life.
class ZoneScope {
public:
    // Saves any existing TZ and then sets the zone. reloadTimeZone is needed so that localtime
    // sees the change before DateAxis runs.
    explicit ZoneScope(const char* zone) {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", zone, 1);
        localtime::reloadTimeZone();
    }
    // Puts back the earlier TZ, or removes it if none was set, then reloads so that later tests
    // see the original zone.
    ~ZoneScope() {
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        localtime::reloadTimeZone();
    }

private:
    // Empty when TZ was unset at construction, which tells the destructor to unset it rather than
    // restore it.
    std::optional<std::string> saved_;
};

std::vector<std::string> labels(const std::vector<DateTick>& ticks) {
    std::vector<std::string> out;
    for (const auto& tick : ticks) out.push_back(tick.label);
    return out;
}

constexpr double may1 = 1'714'558'800;  // 2024-05-01 10:20 UTC

TEST(DateAxisTest, LabelsSitOnWholeLocalHoursAndMidnights) {
    struct Case {
        const char* name;
        const char* zone;
        double from;
        double to;
        int maxLabels;
        std::vector<std::string> expected;  // empty: only the rules are checked
    };
    // In UTC the one-day window runs from 10:20 to 10:20, so the first three-hour mark is 12:00.
    // Kolkata, at UTC+5:30, shifts the same instants to 15:50, giving 18:00 through 15:00. The
    // two-hour case, from 10:20 to 12:20, steps every 15 minutes, from 10:30 to 12:15.
    const std::vector<Case> cases = {
        {"the 1-day window in UTC", "UTC", may1 - 86'400, may1, 8,
         {"12:00", "15:00", "18:00", "21:00", "00:00", "03:00", "06:00", "09:00"}},
        {"the 1-day window half an hour off UTC", "Asia/Kolkata", may1 - 86'400, may1, 8,
         {"18:00", "21:00", "00:00", "03:00", "06:00", "09:00", "12:00", "15:00"}},
        {"the 1-day window behind UTC", "America/Los_Angeles", may1 - 86'400, may1, 6, {}},
        {"a week over the spring change of the clocks", "America/New_York", 1'710'345'600.0 - 7 * 86'400,
         1'710'345'600, 8, {"03-07", "03-08", "03-09", "03-10", "03-11", "03-12", "03-13"}},
        {"a week ahead of UTC", "Asia/Shanghai", may1 - 7 * 86'400, may1, 8,
         {"04-25", "04-26", "04-27", "04-28", "04-29", "04-30", "05-01"}},
        {"thirty days", "Europe/Berlin", 1'717'167'600.0 - 30 * 86'400, 1'717'167'600, 8, {}},
        {"two hours of a young process", "UTC", may1, may1 + 7200, 8,
         {"10:30", "10:45", "11:00", "11:15", "11:30", "11:45", "12:00", "12:15"}},
        {"a narrow chart", "Asia/Kolkata", may1 - 86'400, may1, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneScope zone(c.zone);
        const auto ticks = DateAxis::ticks(c.from, c.to, c.maxLabels);
        // Cases with no expected labels are checked only against the rules below.
        if (!c.expected.empty()) {
            EXPECT_EQ(labels(ticks), c.expected);
        }
        ASSERT_FALSE(ticks.empty());
        EXPECT_LE(ticks.size(), static_cast<std::size_t>(c.maxLabels));
        // Spans longer than timeOfDaySpan must carry MM-DD labels at local midnights; shorter
        // spans carry HH:MM.
        const bool dates = c.to - c.from > DateAxis::timeOfDaySpan;
        std::set<std::string> seen;
        // Starting just below `from` lets a first tick that sits exactly on `from` pass the
        // strictly-increasing check.
        double previous = c.from - 1;
        for (const auto& tick : ticks) {
            SCOPED_TRACE(tick.label);
            EXPECT_GE(tick.at, c.from);
            EXPECT_LE(tick.at, c.to);
            EXPECT_GT(tick.at, previous);
            previous = tick.at;
            // insert returns false in `second` for a label already seen, so any repeated label
            // fails the test.
            EXPECT_TRUE(seen.insert(tick.label).second);
            const auto local = localtime::fromUnix(static_cast<int64_t>(tick.at));
            ASSERT_TRUE(local.has_value());
            EXPECT_EQ(local->second, 0);
            if (dates) {
                EXPECT_EQ(local->hour, 0);
                EXPECT_EQ(local->minute, 0);
                EXPECT_EQ(tick.label, fmt::format("{:02}-{:02}", local->month, local->day));
            } else {
                // Spans over six hours must land on whole hours. Shorter spans may land on
                // minutes, like the 15-minute steps of the two-hour case.
                if (c.to - c.from > 6 * 3600) {
                    EXPECT_EQ(local->minute, 0);
                }
                EXPECT_EQ(tick.label, fmt::format("{:02}:{:02}", local->hour, local->minute));
            }
        }
    }
}

TEST(DateAxisTest, DaysAcrossAChangeOfTheClocksAreStillMidnights) {
    const ZoneScope zone("America/New_York");
    const auto ticks = DateAxis::ticks(1'710'345'600.0 - 7 * 86'400, 1'710'345'600, 8);
    // The window runs from the late morning of 03-06 to midday on 03-13, which holds seven local
    // midnights, 03-07 through 03-13.
    ASSERT_EQ(ticks.size(), 7u);
    // 03-10 has 23 hours: its midnight and the next are not a day apart.
    EXPECT_EQ(ticks[4].at - ticks[3].at, 23 * 3600);
    EXPECT_EQ(ticks[3].at, 1'710'046'800);  // 2024-03-10 00:00 EST
}

TEST(DateAxisTest, TheHourTheClocksGoBackOverIsLabelledOnce) {
    const ZoneScope zone("America/New_York");
    const double end = 1'730'653'200;  // 2024-11-03 12:00 EST
    // A limit of 30 leaves room for one label per whole hour.
    const auto ticks = DateAxis::ticks(end - 86'400, end, 30);
    const auto shown = labels(ticks);
    EXPECT_EQ(shown.size(), 24u);  // 25 whole hours, 01:00 twice
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "01:00"), 1);
    // The start, 24 hours before 12:00 EST, is 13:00 EDT. It is itself a whole hour, so it takes
    // the first label.
    EXPECT_EQ(shown.front(), "13:00");
    EXPECT_EQ(shown.back(), "12:00");
}

TEST(DateAxisTest, ARangeWithoutAWholeMinuteGetsOneLabelAtItsStart) {
    const ZoneScope zone("UTC");
    // A 30-second span holds no whole minute, so its single tick sits at the start and its label
    // includes seconds.
    EXPECT_EQ(DateAxis::ticks(may1 + 10, may1 + 40, 8), (std::vector<DateTick>{{may1 + 10, "10:20:10"}}));
    // A range whose end comes before its start yields no ticks at all.
    EXPECT_TRUE(DateAxis::ticks(may1, may1 - 1, 8).empty());
}

}  // namespace
}  // namespace quarn
