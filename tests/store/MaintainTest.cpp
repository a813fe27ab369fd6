#include <gtest/gtest.h>

#include "kit/store/Store.h"
#include "platform/BootClock.h"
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

constexpr int64_t day = 86'400;

BootClock::Reading bootReading(const std::string& id, double uptime, bool synchronised = false) {
    return BootClock::Reading{id, uptime, synchronised};
}

// The lines the agent log gained while `body` ran.
template <typename Body>
std::string logDuring(Body&& body) {
    Log::flush();
    const auto before = test::readFile(Paths::agentLogURL());
    body();
    Log::flush();
    return test::readFile(Paths::agentLogURL()).substr(before.size());
}

// Retention goes by the time that passed, which the boot clock tells from a
// wall clock that was set: a clock set ahead deletes nothing by itself,
// while time that passed (sleep, a machine off over a weekend) expires rows
// as usual and is not reported as a wrong clock.
TEST_F(MaintainTest, RetentionGoesByTheTimeThatPassedNotByAClockThatWasSet) {
    struct Case {
        const char* name;
        int64_t wall;                                 // the second run's clock, after `now`
        std::optional<BootClock::Reading> boot;       // the second run's boot clock (the first's: b1 at 1000 s)
        bool deletes;                                 // the sample that expires an hour after `now` is deleted
        const char* warning;                          // part of the WARN line, or "" for none
        bool believed = false;                        // the clock's 20 days are taken as time that passed
    };
    const Case cases[] = {
        {"an hour and a minute pass", now + 3660, bootReading("b1", 1000 + 3660), true, ""},
        {"suspended over a weekend", now + 2 * day, bootReading("b1", 1000 + 2 * day), true, ""},
        {"off over a weekend", now + 2 * day, bootReading("b2", 300), true, ""},
        {"set 20 days ahead, 10 minutes later", now + 20 * day + 600, bootReading("b1", 1600), false,
         "is 20.0 days ahead of it"},
        {"set 20 days ahead, two hours later", now + 20 * day + 7200, bootReading("b1", 1000 + 7200), true,
         "is 20.0 days ahead of it"},
        {"set 12 hours ahead", now + day / 2 + 600, bootReading("b1", 1600), true, ""},
        {"set 20 days ahead by a time server", now + 20 * day, bootReading("b1", 1600, true), true, "", true},
        {"set back 20 days", now - 20 * day + 7200, bootReading("b1", 1000 + 7200), false, ""},
        {"no boot clock", now + 20 * day, std::nullopt, true, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        Store history(here / "quarn.sqlite");
        const int64_t expiring = now + 3600 - 1'209'600;  // 14 days old an hour after now
        for (int64_t ts : {expiring, now - 60}) history.flush(ts, {test::process(7, 100)}, test::machineAt(ts), 1, 0);
        history.maintain(now, bootReading("b1", 1000));
        ASSERT_EQ(test::count(history.db(), "SELECT count(*) FROM sample"), 2);

        const std::string log = logDuring([&] { history.maintain(c.wall, c.boot); });

        EXPECT_EQ(test::count(history.db(), "SELECT count(*) FROM sample WHERE ts = " + std::to_string(expiring)),
                  c.deletes ? 0 : 1);
        EXPECT_EQ(test::count(history.db(), "SELECT count(*) FROM sample WHERE ts = " + std::to_string(now - 60)),
                  c.believed ? 0 : 1);
        if (*c.warning == '\0') {
            EXPECT_EQ(log.find("[WARN]"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("[WARN] Retention goes by the time that passed"), std::string::npos) << log;
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
    }
}

// A clock that stays 20 days ahead over many runs, while the collector goes
// on writing its rows stamped by it: those rows are no proof that time moved
// on, so nothing is deleted. When the clock comes back, the rows stamped in
// the future move back to when they were written.
TEST_F(MaintainTest, AClockThatStaysAheadDeletesNothingAndItsRowsMoveBackWhenItReturns) {
    // 24 samples of the last 24 minutes, and one tick of each minute.
    for (int64_t minute = 24; minute >= 1; --minute) {
        const int64_t ts = now - minute * 60;
        store.flush(ts, {test::process(7, 100)}, test::machineAt(ts), 1, 0);
    }
    store.maintain(now, bootReading("b1", 5000));

    // The clock is set 20 days ahead; runs every 10 minutes for an hour, with
    // ticks written between them by that clock.
    const int64_t lead = 20 * day;
    int warnings = 0;
    for (int run = 1; run <= 6; ++run) {
        const int64_t real = now + run * 600;
        for (int64_t ts = real - 540; ts <= real; ts += 60) {
            store.flush(ts + lead, {test::process(7, 100)}, test::machineAt(ts + lead), 1, 0);
        }
        const std::string log = logDuring([&] {
            const auto report = store.maintain(real + lead, bootReading("b1", 5000 + run * 600));
            EXPECT_EQ(report.deletedSamples, 0) << run;
        });
        if (log.find("[WARN] Retention goes by the time that passed") != std::string::npos) ++warnings;
        EXPECT_EQ(scalar("SELECT count(*) FROM sample WHERE ts < " + std::to_string(now)), 24) << run;
    }
    EXPECT_EQ(warnings, 6);
    store.insertEvent(now + 3600 + lead, "agent_stop", std::nullopt);

    // The clock comes back, a minute after the last run.
    const int64_t back = now + 3660;
    const std::string log = logDuring([&] { store.maintain(back, bootReading("b1", 5000 + 3660)); });
    EXPECT_NE(log.find("[WARN] The clock came back from 20.0 days ahead: 60 samples stamped after"), std::string::npos)
        << log;
    EXPECT_EQ(scalar("SELECT count(*) FROM sample"), 24 + 60);
    EXPECT_EQ(scalar("SELECT count(*) FROM sample WHERE ts > " + std::to_string(back)), 0);
    EXPECT_EQ(scalar("SELECT max(ts) FROM sample"), now + 3600);
    EXPECT_EQ(scalar("SELECT count(*) FROM machine WHERE ts > " + std::to_string(back)), 0);
    EXPECT_EQ(scalar("SELECT max(ts) FROM machine"), now + 3600);
    EXPECT_EQ(scalar("SELECT max(ts) FROM event"), now + 3600);
    EXPECT_EQ(scalar("SELECT max(last_seen) FROM instance") <= back, true);
    EXPECT_EQ(scalar("SELECT count(*) FROM hourly WHERE hour > " + std::to_string(back)), 0);
    // The hours the samples moved into are rolled up from them.
    EXPECT_EQ(scalar("SELECT sum(n) FROM hourly"), 24 + 60);
    EXPECT_EQ(store.latestMachine()->ts, now + 3600);

    // From now on the clock is right again: the next run warns of nothing.
    const std::string later = logDuring([&] { store.maintain(back + 600, bootReading("b1", 5000 + 4260)); });
    EXPECT_EQ(later.find("[WARN]"), std::string::npos) << later;
}

// Across a reboot the time the machine was off is the wall clock's; a lead
// the clock had is kept while the new boot starts after the last run by the
// same clock, and dropped when the clock was set back while it was off.
TEST_F(MaintainTest, ARebootKeepsALeadTheClockStillHas) {
    struct Case {
        const char* name;
        int64_t bootStart;  // when the new boot began, by its wall clock
        bool deletes;
        bool warns;
    };
    const int64_t lead = 20 * day;
    const Case cases[] = {
        {"still 20 days ahead after a night off", now + lead + 600 + 8 * 3600, false, true},
        {"still 20 days ahead after three days off", now + lead + 600 + 3 * day, true, true},
        {"set right while off for a night", now + 600 + 8 * 3600, false, false},
        {"set right while off for three days", now + 600 + 3 * day, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        Store history(here / "quarn.sqlite");
        const int64_t expiring = now + 2 * day - 1'209'600;  // 14 days old two days after now
        history.flush(expiring, {test::process(7, 100)}, test::machineAt(expiring), 1, 0);
        history.maintain(now, bootReading("b1", 1000));
        history.maintain(now + lead + 600, bootReading("b1", 1600));  // set ahead: a lead of 20 days

        const std::string log = logDuring([&] { history.maintain(c.bootStart + 300, bootReading("b2", 300)); });

        EXPECT_EQ(test::count(history.db(), "SELECT count(*) FROM sample"), c.deletes ? 0 : 1);
        EXPECT_EQ(log.find("[WARN] Retention goes by the time that passed") != std::string::npos, c.warns) << log;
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
