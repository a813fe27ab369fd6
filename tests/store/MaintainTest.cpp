#include <gtest/gtest.h>

#include "kit/store/Store.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "kit/text/Fmt.h"
#include "platform/LocalTime.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::TempDir;
using test::TimeZoneScope;

constexpr int64_t now = 1'700'000'000;  // Tue 2023-11-14 22:13:20 UTC
constexpr int64_t hourStart = 1'699'999'200;

class MaintainTest : public ::testing::Test {
protected:
    TimeZoneScope zone{"UTC0"};
    TempDir dir;
    Store store{dir / "quarn.sqlite"};

    void addSample(int64_t ts, int64_t instance, std::optional<int64_t> footprint, std::optional<int64_t> rss = {},
                   double cpu = 0, double energy = 0) {
        auto insert = store.db().prepare(
            "INSERT INTO sample (ts, instance_id, footprint, rss, cpu, energy, source) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)");
        insert.bind({SQLValue::integer(ts), SQLValue::integer(instance), SQLValue::optInt(footprint),
                     SQLValue::optInt(rss), SQLValue::real(cpu), SQLValue::real(energy)});
        insert.step();
    }
    void addHourly(int64_t hour, int64_t instance, int64_t n, int64_t fp, double cpu = 0) {
        auto insert = store.db().prepare(
            "INSERT INTO hourly (hour, instance_id, n, fp_min, fp_avg, fp_max, rss_avg, cpu_avg, cpu_max, energy_avg, "
            "energy_max) VALUES (?1, ?2, ?3, ?4, ?4, ?4, NULL, ?5, ?5, 0, 0)");
        insert.bind({SQLValue::integer(hour), SQLValue::integer(instance), SQLValue::integer(n), SQLValue::integer(fp),
                     SQLValue::real(cpu)});
        insert.step();
    }
    int64_t scalar(const std::string& sql) { return test::count(store.db(), sql); }
    int64_t hourlyN(int64_t hour, int64_t instance) {
        return store.db()
            .scalarInt("SELECT n FROM hourly WHERE hour = ?1 AND instance_id = ?2",
                       {SQLValue::integer(hour), SQLValue::integer(instance)})
            .value_or(0);
    }
};

TEST_F(MaintainTest, EmptyDatabaseGivesZerosAndStoresBothMarks) {
    const auto report = store.maintain(now);
    EXPECT_EQ(report.rolledUpHours, 0);
    EXPECT_EQ(report.rolledUpDays, 0);
    EXPECT_EQ(report.deletedSamples, 0);
    EXPECT_EQ(report.deletedHourly, 0);
    EXPECT_EQ(store.meta("hourly_watermark"), "1699999200");
    EXPECT_EQ(store.meta("daily_rollup_day"), "2023-11-14");
}

TEST_F(MaintainTest, RetentionDeletesBelowEachLimit) {
    for (int64_t ts : {now - 1'209'601, now - 1'209'600, now}) addSample(ts, 1, 100);
    for (int64_t hour : {now - 15'552'001, now - 15'552'000}) addHourly(hour, 1, 1, 100);
    // The oldest machine rows, and the previous tick of a collector that runs.
    for (int64_t ts : {now - 2'592'001, now - 2'592'000, now - 60}) store.flush(ts, {}, test::machineAt(ts), 0, 0);
    store.insertEvent(1, "agent_start", std::nullopt);

    const auto report = store.maintain(now);
    EXPECT_EQ(report.deletedSamples, 1);
    EXPECT_EQ(report.deletedHourly, 1);
    EXPECT_EQ(scalar("SELECT min(ts) FROM sample"), now - 1'209'600);
    EXPECT_EQ(scalar("SELECT min(hour) FROM hourly"), now - 15'552'000);
    EXPECT_EQ(scalar("SELECT min(ts) FROM machine"), now - 2'592'000);
    EXPECT_EQ(scalar("SELECT count(*) FROM event"), 1);
}

// A clock set weeks ahead makes every kept row look expired. While the clock
// is more than a day ahead of the newest stored row (the run's own tick and
// rows stamped later than now aside), nothing is deleted, and one line says so.
TEST_F(MaintainTest, NothingIsDeletedWhileTheClockIsFarAheadOfTheHistory) {
    struct Case {
        const char* name;
        int64_t newest;     // the newest machine row before this run's tick
        bool deletes;
    };
    const Case cases[] = {
        {"20 days ahead", now - 20 * 86'400, false},
        {"a day and a minute ahead", now - 86'460, false},
        {"a day ahead", now - 86'400, true},
        {"the previous tick", now - 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        Store history(here / "quarn.sqlite");
        const int64_t old = c.newest - 15 * 86'400;  // past every sample limit even by the history's own time
        for (int64_t ts : {old, c.newest, now, now + 3600}) history.flush(ts, {test::process(7, 100)}, test::machineAt(ts), 1, 0);
        history.db().exec("INSERT INTO instance (pid, started_at, name, first_seen, last_seen) VALUES (9, 9, 'gone', " +
                          std::to_string(old) + ", " + std::to_string(old) + ")");
        Log::flush();
        const auto before = test::readFile(Paths::agentLogURL());

        const auto report = history.maintain(now);

        Log::flush();
        const auto after = test::readFile(Paths::agentLogURL()).substr(before.size());
        const int64_t samples = test::count(history.db(), "SELECT count(*) FROM sample");
        EXPECT_EQ(report.deletedSamples, c.deletes ? 1 : 0);
        EXPECT_EQ(samples, c.deletes ? 3 : 4);
        EXPECT_EQ(test::count(history.db(), "SELECT count(*) FROM instance WHERE pid = 9"), c.deletes ? 0 : 1);
        EXPECT_EQ(after.find("[WARN] Retention skipped: the clock (2023-11-14T22:13:20Z) is ") != std::string::npos,
                  !c.deletes)
            << after;
        // Rolled up all the same.
        EXPECT_GT(report.rolledUpHours, 0);
    }
}

TEST_F(MaintainTest, HourlyRowAggregatesItsSamples) {
    const int64_t hour = hourStart;
    addSample(hour, 1, 100, 1000, 10, 1.0);
    addSample(hour + 60, 1, 300, 3000, 30, 3.0);
    addSample(hour + 120, 1, std::nullopt, std::nullopt, 20, 2.0);  // counts in n only where nothing is known
    addSample(now, 2, 50);                                           // a sample of this very second
    addSample(now + 1, 2, 50);                                       // the future is not rolled up

    const auto report = store.maintain(now);
    EXPECT_EQ(report.rolledUpHours, 2);
    int rows = 0;
    store.db().query("SELECT n, fp_min, fp_avg, fp_max, rss_avg, cpu_avg, cpu_max, energy_avg, energy_max "
                     "FROM hourly WHERE instance_id = 1",
                     {}, [&](const Row& row) {
                         ++rows;
                         EXPECT_EQ(row.integer(0), 3);
                         EXPECT_EQ(row.integer(1), 100);
                         EXPECT_EQ(row.real(2), 200.0);
                         EXPECT_EQ(row.integer(3), 300);
                         EXPECT_EQ(row.real(4), 2000.0);
                         EXPECT_EQ(row.real(5), 20.0);
                         EXPECT_EQ(row.real(6), 30.0);
                         EXPECT_EQ(row.real(7), 2.0);
                         EXPECT_EQ(row.real(8), 3.0);
                     });
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(hourlyN(hour, 2), 1);
}

TEST_F(MaintainTest, LaterRunsRecomputeFromThePreviousRunsHour) {
    addSample(hourStart - 7200, 1, 100);
    addSample(hourStart, 1, 100);
    EXPECT_EQ(store.maintain(now).rolledUpHours, 2);

    addSample(hourStart - 7200 + 60, 1, 100);  // a late sample of an hour already rolled up
    addSample(hourStart + 60, 1, 100);
    EXPECT_EQ(store.maintain(now + 600).rolledUpHours, 1);
    EXPECT_EQ(hourlyN(hourStart - 7200, 1), 1);
    EXPECT_EQ(hourlyN(hourStart, 1), 2);

    // The next hour's run still completes the hour of the previous run.
    addSample(hourStart + 120, 1, 100);
    addSample(hourStart + 3600, 1, 100);
    EXPECT_EQ(store.maintain(now + 3600).rolledUpHours, 2);
    EXPECT_EQ(hourlyN(hourStart, 1), 3);
}

TEST_F(MaintainTest, UnusableWatermarkStartsFourteenDaysBack) {
    struct Case {
        const char* name;
        std::optional<std::string> watermark;
        int64_t expectedHours;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, 2},
        {"not a number", "abc", 2},
        {"empty", "", 2},
        {"in the future", "1800000000", 1},  // passed over: only the current hour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.db().exec("DELETE FROM hourly; DELETE FROM sample; DELETE FROM meta");
        addSample(now - 10 * 86'400, 1, 100);
        addSample(now, 1, 100);
        if (c.watermark) store.setMeta("hourly_watermark", *c.watermark);
        EXPECT_EQ(store.maintain(now).rolledUpHours, c.expectedHours);
    }
}

TEST_F(MaintainTest, FailingWatermarkReadEndsTheRun) {
    addSample(now - 10 * 86'400, 1, 100);
    // A meta table whose read fails when stepped.
    store.db().exec("DROP TABLE meta; CREATE VIEW meta (k, v) AS SELECT 'hourly_watermark', "
                    "abs(-9223372036854775807 - 1)");
    EXPECT_THROW(store.maintain(now), DBError);
    EXPECT_EQ(scalar("SELECT count(*) FROM hourly"), 0);
}

TEST_F(MaintainTest, FailedRollUpIsUndoneAndRepeatedNextTime) {
    store.setMeta("hourly_watermark", std::to_string(hourStart - 3600));
    addSample(hourStart - 3600, 1, 100);
    addSample(hourStart, 2, 100);
    store.db().exec("CREATE TRIGGER fail_hourly BEFORE INSERT ON hourly WHEN NEW.instance_id = 2 "
                    "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    EXPECT_THROW(store.maintain(now), DBError);
    EXPECT_EQ(scalar("SELECT count(*) FROM hourly"), 0);
    EXPECT_EQ(store.meta("hourly_watermark"), std::to_string(hourStart - 3600));

    store.db().exec("DROP TRIGGER fail_hourly");
    EXPECT_EQ(store.maintain(now).rolledUpHours, 2);
}

TEST_F(MaintainTest, DailyRowAveragesHoursEqually) {
    const int64_t yesterday = 1'699'920'000 - 86'400;  // 2023-11-13 00:00 UTC
    addHourly(yesterday, 1, 60, 100, 4.0);
    addHourly(yesterday + 3600, 1, 1, 400, 8.0);
    addHourly(yesterday + 7200, 1, 30, 700, 0.0);
    EXPECT_EQ(store.maintain(now).rolledUpDays, 1);
    int rows = 0;
    store.db().query("SELECT day, n, fp_min, fp_avg, fp_max, cpu_avg, energy_avg FROM daily", {}, [&](const Row& row) {
        ++rows;
        EXPECT_EQ(row.text(0), "2023-11-13");
        EXPECT_EQ(row.integer(1), 91);
        EXPECT_EQ(row.integer(2), 100);
        EXPECT_EQ(row.real(3), 400.0);  // every hour weighs the same, whatever its n
        EXPECT_EQ(row.integer(4), 700);
        EXPECT_EQ(row.real(5), 4.0);
        EXPECT_EQ(row.real(6), 0.0);
    });
    EXPECT_EQ(rows, 1);
}

TEST_F(MaintainTest, DailyRollUpRunsOncePerLocalDay) {
    addHourly(1'699'920'000 - 86'400, 1, 60, 100);
    EXPECT_EQ(store.maintain(now).rolledUpDays, 1);
    EXPECT_EQ(store.maintain(now + 600).rolledUpDays, 0);
    addHourly(1'699'920'000, 1, 60, 100);
    EXPECT_EQ(store.maintain(1'699'920'000 + 86'400 + 60).rolledUpDays, 2);  // next day
    EXPECT_EQ(store.meta("daily_rollup_day"), "2023-11-15");
}

// Writes an hourly row for every hour from `from` to `to` and runs the
// daily roll-up at `to`; returns day -> n of the daily rows.
std::map<std::string, int64_t> dailyRowsAfterHours(Store& store, int64_t from, int64_t to) {
    store.db().transaction([&] {
        auto insert = store.db().prepare("INSERT INTO hourly (hour, instance_id, n) VALUES (?1, 1, 1)");
        for (int64_t hour = from; hour < to; hour += 3600) {
            insert.bind({SQLValue::integer(hour)});
            insert.step();
            insert.reset();
        }
    });
    store.maintain(to);
    std::map<std::string, int64_t> days;
    store.db().query("SELECT day, n FROM daily", {}, [&](const Row& row) { days[row.text(0)] = row.integer(1); });
    return days;
}

// Hours in the local day that `day` names.
int64_t hoursOf(const std::string& day) {
    const int64_t start = *Fmt::date(day);
    const int64_t next = *localtime::startOfDay(start + 26 * 3600);
    return (next - start) / 3600;
}

TEST(DailyWindowTest, OnlyWholeLocalDaysAreWritten) {
    struct Case {
        const char* name;
        const char* zone;
        int64_t now;  // Unix seconds of the run
    };
    const std::vector<Case> cases = {
        {"west of UTC, early morning", "EST5", 1'700'000'000 + 5 * 3600},         // 2023-11-15 03:13 local
        {"east of UTC, late evening", "IST-5:30", 1'700'000'000},                 // 2023-11-15 03:43 local
        {"window across a daylight-saving change", "CET-1CEST,M3.5.0,M10.5.0/3", 1'712'800'000},  // 2024-04-11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimeZoneScope zone(c.zone);
        TempDir dir;
        Store store(dir / "quarn.sqlite");
        const auto days = dailyRowsAfterHours(store, c.now - 40 * 86'400, c.now);
        ASSERT_EQ(days.size(), 30u);
        EXPECT_EQ(days.rbegin()->first, Fmt::day(c.now - 86'400 - 3600 * 3));  // yesterday is the last day
        EXPECT_EQ(days.count(Fmt::day(c.now)), 0u);
        for (const auto& [day, n] : days) EXPECT_EQ(n, hoursOf(day)) << day;
    }
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

// Instance rows of processes that never kept a sample leave with the daily
// maintenance once they were last seen more than 14 days ago; a row that any
// kept figure names stays for as long as that figure.
TEST_F(MaintainTest, InstancesThatNeverKeptASampleLeaveAfterFourteenDays) {
    constexpr int64_t retention = 1'209'600;
    constexpr int64_t oldHour = (now - 20 * 86'400) / 3600 * 3600;
    enum class Kept { nothing, sample, hourly, daily };
    struct Case {
        const char* name;
        int64_t lastSeen;
        Kept kept;
        bool stays;
    };
    const Case cases[] = {
        {"never kept, last seen 14 days and 1 s ago", now - retention - 1, Kept::nothing, false},
        {"never kept, last seen a month ago", now - 30 * 86'400, Kept::nothing, false},
        {"never kept, last seen exactly 14 days ago", now - retention, Kept::nothing, true},
        {"never kept, seen an hour ago", now - 3600, Kept::nothing, true},
        {"a kept sample", now - retention - 1, Kept::sample, true},
        {"an hourly row", now - 20 * 86'400, Kept::hourly, true},
        {"a daily row", now - 100 * 86'400, Kept::daily, true},
    };
    std::vector<int64_t> ids;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        test::InstanceRow row;
        row.pid = static_cast<int64_t>(100 + i);
        row.firstSeen = c.lastSeen - 60;
        row.lastSeen = c.lastSeen;
        const int64_t id = test::addInstance(store.db(), row);
        ids.push_back(id);
        switch (c.kept) {
            case Kept::nothing: break;
            case Kept::sample: addSample(c.lastSeen, id, 64 * test::MiB); break;
            case Kept::hourly: addHourly(oldHour, id, 60, 64 * test::MiB); break;
            case Kept::daily:
                store.db().exec("INSERT INTO daily (day, instance_id, n, fp_min, fp_avg, fp_max, cpu_avg, energy_avg) "
                                "VALUES ('2023-08-06', " + std::to_string(id) + ", 1440, 1, 1, 1, 0, 0)");
                break;
        }
    }

    store.maintain(now);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(scalar("SELECT count(*) FROM instance WHERE id = " + std::to_string(ids[i])), cases[i].stays ? 1 : 0)
            << cases[i].name;
    }
}

// The deletion belongs to the once-a-day run: a second run on the same day
// leaves rows that aged meanwhile for the next day.
TEST_F(MaintainTest, InstanceCleanUpRunsOncePerDay) {
    store.maintain(now);
    test::InstanceRow row;
    row.lastSeen = now - 30 * 86'400;
    test::addInstance(store.db(), row);
    store.maintain(now + 60);
    EXPECT_EQ(scalar("SELECT count(*) FROM instance"), 1);
    store.maintain(now + 86'400);
    EXPECT_EQ(scalar("SELECT count(*) FROM instance"), 0);
}

}  // namespace
}  // namespace quarn
