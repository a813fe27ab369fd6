// The machine, incident and bookkeeping reads on small hand-made histories.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/store/Store.h"
#include "platform/fakes/FakeClock.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::addInstance;
using test::addMachine;
using test::addSample;
using test::InstanceRow;
using test::MachineRow;
using test::MiB;
using test::TempDir;
using test::TimeZoneScope;

constexpr int64_t now = 1'700'000'000;  // Tue 2023-11-14 22:13:20 UTC
constexpr int64_t day = 86'400;

// Members are built in declaration order. The UTC zone is set and the temp dir exists before the
// Store opens its file there, and the store's clock is fixed at now.
class MachineQueriesTest : public ::testing::Test {
protected:
    TimeZoneScope zone{"UTC0"};
    TempDir dir;
    FakeClock clock{static_cast<double>(now)};
    Store store{dir / "quarn.sqlite", clock};
    Database& db = store.db();
};

// Reduces points to their timestamps, so a whole timeline can be compared in one assertion.
std::vector<int64_t> times(const std::vector<MachinePoint>& points) {
    std::vector<int64_t> list;
    for (const auto& point : points) list.push_back(point.ts);
    return list;
}

// --- Timeline ---

TEST_F(MachineQueriesTest, TimelineBelowThreeDaysHasEveryRow) {
    // A row one second older than a day falls outside the one-day window, so the timeline expects
    // only the second and third rows.
    addMachine(db, {.ts = now - day - 1});
    addMachine(db, {.ts = now - day, .cpu = 42.5, .load1 = 3.25, .memActive = 4000, .memWired = 200,
                    .memCompressed = 30, .swapUsed = 7000, .pressure = 2, .procs = 412, .memApp = 1});
    addMachine(db, {.ts = now - 60});

    const auto points = store.machineTimeline(1);
    ASSERT_EQ(times(points), (std::vector<int64_t>{now - day, now - 60}));
    const MachinePoint& p = points[0];
    EXPECT_EQ(p.cpu, 42.5);
    // Worked through: 4000 + 200 + 30 = 4230; memApp = 1 is not added.
    EXPECT_EQ(p.memUsed, 4230);  // active + wired + compressed, not the app memory
    EXPECT_EQ(p.swapUsed, 7000);
    EXPECT_EQ(p.pressure, 2);
    EXPECT_EQ(p.procs, 412.0);
    EXPECT_EQ(p.load1, 3.25);
}

TEST_F(MachineQueriesTest, TimelineFromThreeDaysAveragesWholeHours) {
    // A multiple of 3600, so the three rows below fall in one hour bucket keyed by this start. It
    // lies about 2.2 hours before now, inside the 3-day window.
    constexpr int64_t hourStart = 1'699'992'000;
    const auto row = [](int64_t ts, std::optional<double> cpu, std::optional<int64_t> active,
                        std::optional<int64_t> swap, std::optional<int64_t> pressure, std::optional<int64_t> procs,
                        std::optional<double> load1) {
        return MachineRow{.ts = ts, .cpu = cpu, .load1 = load1, .memActive = active, .memWired = 0,
                          .memCompressed = 0, .swapUsed = swap, .pressure = pressure, .procs = procs};
    };
    // Worked averages: cpu is (10 + 20) / 2, since the null in the third row is skipped. Active
    // memory is (100 + 101 + 101) / 3. Swap is (10 + 11) / 2. Load is (1 + 2 + 3) / 3 = 2.
    addMachine(db, row(hourStart, 10, 100, 10, 1, 400, 1));
    addMachine(db, row(hourStart + 60, 20, 101, 11, 4, 401, 2));
    addMachine(db, row(hourStart + 3599, std::nullopt, 101, std::nullopt, std::nullopt, 401, 3));
    // An hour whose only row has no figures at all.
    addMachine(db, MachineRow{.ts = hourStart + 3600, .cpu = {}, .load1 = {}, .memActive = {}, .swapUsed = {},
                              .pressure = {}, .procs = {}});

    const auto points = store.machineTimeline(3);
    ASSERT_EQ(times(points), (std::vector<int64_t>{hourStart, hourStart + 3600}));
    const MachinePoint& full = points[0];
    EXPECT_DOUBLE_EQ(full.cpu, 15.0);  // a missing value does not count
    EXPECT_EQ(full.memUsed, 100);      // 100.67 cut to whole bytes
    EXPECT_EQ(full.swapUsed, 10);      // 10.5 cut
    EXPECT_EQ(full.pressure, 4);       // the highest
    EXPECT_DOUBLE_EQ(full.procs, 1202.0 / 3.0);
    EXPECT_DOUBLE_EQ(full.load1, 2.0);

    const MachinePoint& empty = points[1];
    EXPECT_EQ(empty.cpu, 0.0);
    EXPECT_EQ(empty.memUsed, 0);
    EXPECT_EQ(empty.swapUsed, 0);
    EXPECT_EQ(empty.pressure, 0);
    EXPECT_EQ(empty.procs, 0.0);
    EXPECT_EQ(empty.load1, 0.0);
}

TEST_F(MachineQueriesTest, TimelineWindowIsOneToThirtyDays) {
    // Row ages are 60 s, 2 days, 3 days, 30 days and 30 days plus one second; each row has only a
    // timestamp.
    for (const int64_t age : {int64_t{60}, 2 * day, 3 * day, 30 * day, 30 * day + 1}) addMachine(db, {.ts = now - age});
    // Rounds down to the start of the hour, matching how hourly buckets are keyed.
    const auto bucket = [](int64_t ts) { return ts / 3600 * 3600; };
    struct Case {
        int64_t days;
        std::vector<int64_t> times;
    };
    // Expected behaviour: 0 days acts as 1 and keeps only the 60 s row. Two days returns raw rows,
    // with the 2-day boundary included. Three days switches to hour buckets. 45 days is held to
    // 30, so the row 30 days plus one second old is left out.
    const std::vector<Case> cases = {
        {0, {now - 60}},
        {2, {now - 2 * day, now - 60}},
        {3, {bucket(now - 3 * day), bucket(now - 2 * day), bucket(now - 60)}},
        {45, {bucket(now - 30 * day), bucket(now - 3 * day), bucket(now - 2 * day), bucket(now - 60)}},
    };
    for (const auto& c : cases) EXPECT_EQ(times(store.machineTimeline(c.days)), c.times) << "days " << c.days;
}

// --- Latest machine row ---

TEST_F(MachineQueriesTest, LatestMachineFallsBackForFiguresOfOlderRows) {
    // An empty machine table gives no latest row.
    EXPECT_EQ(store.latestMachine(), std::nullopt);

    // This older row has no figures, so it cannot supply any value for the newest row.
    addMachine(db, {.ts = now - 120});
    addMachine(db, {.ts = now - 60, .cpu = 33.5, .load1 = 2, .load5 = 1.5, .load15 = 1, .memTotal = 16000,
                    .memFree = 2, .memActive = 5, .memInactive = 3, .memWired = 4, .memCompressed = 6,
                    .swapUsed = 7, .swapTotal = 8, .pressure = 4, .procs = 321, .memApp = {}, .memCached = {},
                    .memSpeculative = {}, .memAvailable = {}});
    const auto latest = store.latestMachine();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->ts, now - 60);
    EXPECT_EQ(latest->cpuBusy, 33.5);
    EXPECT_EQ(latest->load1, 2.0);
    EXPECT_EQ(latest->load5, 1.5);
    EXPECT_EQ(latest->load15, 1.0);
    EXPECT_EQ(latest->memTotal, 16000);
    EXPECT_EQ(latest->memFree, 2);
    EXPECT_EQ(latest->memActive, 5);
    EXPECT_EQ(latest->memInactive, 3);
    EXPECT_EQ(latest->memWired, 4);
    EXPECT_EQ(latest->memCompressed, 6);
    EXPECT_EQ(latest->swapUsed, 7);
    EXPECT_EQ(latest->swapTotal, 8);
    EXPECT_EQ(latest->pressure, 4);
    EXPECT_EQ(latest->processCount, 321);
    EXPECT_EQ(latest->memApp, 5);          // active
    EXPECT_EQ(latest->memCached, 3);       // inactive
    EXPECT_EQ(latest->memSpeculative, 0);
    EXPECT_EQ(latest->memAvailable, 5);    // free + inactive

    // When the newest row carries the four memory figures itself, they are used as stored and not
    // derived from the other pages.
    addMachine(db, {.ts = now, .memApp = 11, .memCached = 12, .memSpeculative = 13, .memAvailable = 14});
    const auto newer = store.latestMachine();
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->memApp, 11);
    EXPECT_EQ(newer->memCached, 12);
    EXPECT_EQ(newer->memSpeculative, 13);
    EXPECT_EQ(newer->memAvailable, 14);
}

// --- Swap trend ---

TEST(SwapTrendTest, FollowsSwapBetweenTheFirstAndLastRowOfTheWindow) {
    // A plain test: each case below gets its own temp dir and store, so rows from one case never
    // reach the next.
    struct Expected {
        int64_t delta;
        double hours;
        int64_t from;
        int64_t to;
        int32_t pressureMax;
        int64_t samples;
    };
    struct Case {
        const char* name;
        std::vector<MachineRow> rows;
        int64_t hours;
        std::optional<Expected> expected;
    };
    // Worked cases: 150 − 100 MiB gives a delta of 50 MiB, and the 60 s span is raised to the 0.05
    // h floor. 400 − 900 = −500 over 7200 s is 2 h. A 3-hour window includes the row exactly 3 h
    // old but not the one a second older. Zero hours acts as one hour, and 1800 s gives 0.5 h.
    const std::vector<Case> cases = {
        {"no rows", {}, 6, std::nullopt},
        {"one row", {{.ts = now - 60, .swapUsed = 100}}, 6, std::nullopt},
        {"two rows a minute apart cover at least 0.05 h",
         {{.ts = now - 120, .swapUsed = 100 * MiB, .pressure = 1}, {.ts = now - 60, .swapUsed = 150 * MiB, .pressure = 2}},
         6,
         Expected{50 * MiB, 0.05, now - 120, now - 60, 2, 2}},
        {"the middle row counts only for pressure and the count",
         {{.ts = now - 7200, .swapUsed = 900, .pressure = 1},
          {.ts = now - 3600, .swapUsed = 5000, .pressure = 4},
          {.ts = now, .swapUsed = 400, .pressure = 2}},
         6,
         Expected{-500, 2.0, now - 7200, now, 4, 3}},
        {"rows before the window are left out",
         {{.ts = now - 3 * 3600 - 1, .swapUsed = 1}, {.ts = now - 3 * 3600, .swapUsed = 10}, {.ts = now, .swapUsed = 40}},
         3,
         Expected{30, 3.0, now - 3 * 3600, now, 1, 2}},
        {"zero hours cover one",
         {{.ts = now - 3601, .swapUsed = 1}, {.ts = now - 3600, .swapUsed = 10}, {.ts = now - 1800, .swapUsed = 40}},
         0,
         Expected{30, 0.5, now - 3600, now - 1800, 1, 2}},
        {"a missing first swap figure gives no trend",
         {{.ts = now - 120, .swapUsed = {}}, {.ts = now - 60, .swapUsed = 150}},
         6,
         std::nullopt},
        {"a missing last swap figure gives no trend",
         {{.ts = now - 120, .swapUsed = 100}, {.ts = now - 60, .swapUsed = {}}},
         6,
         std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FakeClock clock{static_cast<double>(now)};
        Store store(dir / "quarn.sqlite", clock);
        for (const auto& row : c.rows) addMachine(store.db(), row);
        const auto trend = store.swapTrend(c.hours);
        // Presence is checked first; the loop skips to the next case when no trend is expected.
        ASSERT_EQ(trend.has_value(), c.expected.has_value()) << c.name;
        if (!trend) continue;
        EXPECT_EQ(trend->delta, c.expected->delta) << c.name;
        EXPECT_DOUBLE_EQ(trend->hours, c.expected->hours) << c.name;
        EXPECT_EQ(trend->from, c.expected->from) << c.name;
        EXPECT_EQ(trend->to, c.expected->to) << c.name;
        EXPECT_EQ(trend->pressureMax, c.expected->pressureMax) << c.name;
        EXPECT_EQ(trend->samples, c.expected->samples) << c.name;
    }
}

// --- Incidents ---

TEST_F(MachineQueriesTest, PressureRowsAtMostFiveMinutesApartFormOneIncident) {
    const int64_t t0 = now - 4 * 3600;  // "10:00"
    addMachine(db, {.ts = t0, .memActive = 10, .memWired = 1, .memCompressed = 1, .swapUsed = MiB, .pressure = 2,
                    .memApp = 8});
    // The t0, t0+300 and t0+600 rows are 300 s apart, so they form one run; pressure 1 neither
    // joins nor breaks it. The t0+901 row is 301 s after t0+600, so it starts a new incident.
    addMachine(db, {.ts = t0 + 150, .swapUsed = 90 * MiB, .pressure = 1});  // normal pressure never counts
    addMachine(db, {.ts = t0 + 300, .memActive = 30, .memWired = 1, .memCompressed = 1, .swapUsed = 5 * MiB,
                    .pressure = 4, .memApp = {}});  // without app memory the active pages stand in
    addMachine(db, {.ts = t0 + 600, .memActive = 10, .memWired = 1, .memCompressed = 1, .swapUsed = 3 * MiB,
                    .pressure = 2, .memApp = 20});
    addMachine(db, {.ts = t0 + 901, .swapUsed = 2 * MiB, .pressure = 2});

    const auto incidents = store.incidents(1, 30);
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].start, t0 + 901);  // newest first
    EXPECT_EQ(incidents[0].end, t0 + 901);
    EXPECT_EQ(incidents[0].minutes, 1);

    const Incident& run = incidents[1];
    EXPECT_EQ(run.start, t0);
    EXPECT_EQ(run.end, t0 + 600);
    // 600 s of run gives 10 minutes plus 1, which matches the single-row incident above counting
    // as 1 minute.
    EXPECT_EQ(run.minutes, 11);
    EXPECT_EQ(run.peakPressure, 4);
    EXPECT_EQ(run.maxSwap, 5 * MiB);
    // Memory per row is app-or-active plus wired plus compressed: 8+1+1 = 10, 30+1+1 = 32 and
    // 20+1+1 = 22, so the peak is 32.
    EXPECT_EQ(run.maxMemory, 32);  // 30 active + 1 + 1
}

TEST_F(MachineQueriesTest, IncidentTopProcessesAreTheLargestDuringTheRun) {
    const int64_t t = now - 3600;
    // A single pressure row makes a one-minute run; the samples counted for it range from t to
    // t+60.
    addMachine(db, {.ts = t, .pressure = 2});
    const auto instance = [&](int64_t pid, std::optional<std::string> owner = std::nullopt) {
        return addInstance(db, InstanceRow{.pid = pid, .name = "p" + std::to_string(pid), .attributionName = owner});
    };
    const int64_t a = instance(1);
    addSample(db, t - 1, a, 900 * MiB);  // before the run
    addSample(db, t, a, 100 * MiB);
    addSample(db, t + 60, a, 300 * MiB);  // up to a minute after the last row
    addSample(db, t + 61, a, 800 * MiB);
    const int64_t b = instance(2, "B App");
    // The first memory figure is absent here, and the second one, 200 MiB, is what ranks this
    // process.
    addSample(db, t + 30, b, std::nullopt, 200 * MiB);
    const int64_t unmeasured = instance(3);
    // This instance has no memory figure at all, so it does not appear among the top processes.
    addSample(db, t, unmeasured, std::nullopt, std::nullopt, 90.0);
    addSample(db, t, 999, 5000 * MiB);  // no instance row
    // Pids 4 to 7 get 80, 90, 100 and 110 MiB. Only 7, 6 and 5 fit in the top five after pids 1
    // and 2, so pid 4 is dropped.
    for (int64_t pid = 4; pid <= 7; ++pid) addSample(db, t + 10, instance(pid), (40 + pid * 10) * MiB);

    const auto incidents = store.incidents(1, 30);
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].minutes, 1);
    const auto& top = incidents[0].top;
    ASSERT_EQ(top.size(), 5u);
    const std::vector<std::pair<int32_t, int64_t>> expected = {
        {1, 300 * MiB}, {2, 200 * MiB}, {7, 110 * MiB}, {6, 100 * MiB}, {5, 90 * MiB}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(top[i].pid, expected[i].first) << i;
        EXPECT_EQ(top[i].memory, expected[i].second) << i;
    }
    EXPECT_EQ(top[0].name, "p1");
    EXPECT_EQ(top[0].attribution, std::nullopt);
    EXPECT_EQ(top[1].attribution, "B App");
}

TEST_F(MachineQueriesTest, IncidentsKeepTheNewestRunsUpToTheLimit) {
    // 40 rows 1000 s apart are each further than five minutes from the next, so they form 40
    // one-row incidents, all inside the last day.
    for (int64_t k = 0; k < 40; ++k) addMachine(db, {.ts = now - 86'000 + k * 1000, .pressure = 2});
    const auto starts = [&](int64_t limit) {
        std::vector<int64_t> list;
        for (const auto& incident : store.incidents(1, limit)) list.push_back(incident.start);
        return list;
    };
    const auto thirty = starts(30);
    ASSERT_EQ(thirty.size(), 30u);
    // The limit keeps the newest runs: 30 of them covers k = 39 down to k = 10. A limit of 0 or
    // below gives none.
    EXPECT_EQ(thirty.front(), now - 86'000 + 39 * 1000);
    EXPECT_EQ(thirty.back(), now - 86'000 + 10 * 1000);
    EXPECT_EQ(starts(100).size(), 40u);
    EXPECT_TRUE(starts(0).empty());
    EXPECT_TRUE(starts(-1).empty());
}

TEST_F(MachineQueriesTest, IncidentWindowIsAtLeastOneDay) {
    // The two rows are 401 s apart, so they are separate incidents. Windows of 0 and −2 days act
    // as one day and see only the second row.
    addMachine(db, {.ts = now - day - 1, .pressure = 2});
    addMachine(db, {.ts = now - day + 400, .pressure = 4});
    EXPECT_EQ(store.incidents(0, 30).size(), 1u);
    EXPECT_EQ(store.incidents(-2, 30).size(), 1u);
    EXPECT_EQ(store.incidents(2, 30).size(), 2u);
    EXPECT_TRUE(store.incidents(2, 30).front().peakPressure == 4);
}

// --- Software changes ---

TEST_F(MachineQueriesTest, AppChangesOfRecentLocalDaysNewestDayFirst) {
    // The fixture's current UTC day is the first key, then the two days before it. Within a day
    // the changes come back sorted by name, so Alpha precedes Zed.
    store.replaceAppChanges("2023-11-14", {{"", "added", "/Applications/Zed.app", std::nullopt, "Zed", std::nullopt},
                                           {"", "updated", "/Applications/Alpha.app", "com.example.alpha", "Alpha",
                                            "1.0 → 1.1"}});
    store.replaceAppChanges("2023-11-13", {{"", "removed", "/Applications/Beta.app", "com.example.beta", "Beta", "2.0"}});
    store.replaceAppChanges("2023-11-12", {{"", "added", "/Applications/Gamma.app", std::nullopt, "Gamma", "3.0"}});

    const auto names = [&](int64_t days) {
        std::vector<std::string> list;
        for (const auto& change : store.appChanges(days)) list.push_back(change.day + " " + change.name);
        return list;
    };
    // Zero days means only the current local day; each extra day adds the previous one, and a
    // negative count gives nothing.
    EXPECT_EQ(names(0), (std::vector<std::string>{"2023-11-14 Alpha", "2023-11-14 Zed"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"2023-11-14 Alpha", "2023-11-14 Zed", "2023-11-13 Beta"}));
    EXPECT_EQ(names(2).size(), 4u);
    EXPECT_TRUE(names(-1).empty());

    const auto today = store.appChanges(0);
    EXPECT_EQ(today[0].kind, "updated");
    EXPECT_EQ(today[0].path, "/Applications/Alpha.app");
    EXPECT_EQ(today[0].bundleID, "com.example.alpha");
    EXPECT_EQ(today[0].detail, "1.0 → 1.1");
    EXPECT_EQ(today[1].bundleID, std::nullopt);
    EXPECT_EQ(today[1].detail, std::nullopt);
}

TEST_F(MachineQueriesTest, AppChangesFollowTheLocalDate) {
    store.replaceAppChanges("2023-11-14", {{"", "added", "/Applications/Zed.app", std::nullopt, "Zed", std::nullopt}});
    // This scope replaces the fixture's UTC for the rest of the test. The local date of now moves
    // a day ahead, so the stored day is now one day back.
    TimeZoneScope tokyo("JST-9");  // already Wednesday 15 November there
    EXPECT_TRUE(store.appChanges(0).empty());
    EXPECT_EQ(store.appChanges(1).size(), 1u);
}

// --- Bookkeeping ---

TEST_F(MachineQueriesTest, SelfStatsOfANewDatabase) {
    const SelfStats stats = store.selfStats();
    // A freshly created database already has a nonzero file, and selfStats reports its size on
    // disk.
    EXPECT_EQ(stats.dbSize, static_cast<int64_t>(std::filesystem::file_size(dir / "quarn.sqlite")));
    EXPECT_GT(stats.dbSize, 0);
    EXPECT_EQ(stats.sampleRows, 0);
    EXPECT_EQ(stats.instanceRows, 0);
    EXPECT_EQ(stats.machineRows, 0);
    // No meta keys have been set yet, so every collector figure is absent.
    EXPECT_EQ(stats.firstSampleTS, std::nullopt);
    EXPECT_EQ(stats.tickMsLast, std::nullopt);
    EXPECT_EQ(stats.tickMsAvg, std::nullopt);
    EXPECT_EQ(stats.tickMsMedian, std::nullopt);
    EXPECT_EQ(stats.tickCPUMsMedian, std::nullopt);
    EXPECT_EQ(stats.samplesLast, std::nullopt);
    EXPECT_EQ(stats.lastFlush, std::nullopt);
}

TEST_F(MachineQueriesTest, SelfStatsCountsRowsAndReadsTheCollectorsFigures) {
    const int64_t id = addInstance(db, {.pid = 1});
    addInstance(db, {.pid = 2});
    addSample(db, now - 120, id, MiB);
    addSample(db, now - 60, id, MiB);
    addSample(db, now, id, MiB);
    addMachine(db, {.ts = now - 500});
    addMachine(db, {.ts = now - 900});
    store.setMeta("tick_ms_last", "41.5");
    store.setMeta("tick_ms_avg", "+38");
    store.setMeta("tick_ms_median", "1e2");
    store.setMeta("tick_cpu_ms_median", "12.25");
    store.setMeta("samples_last", "101");
    store.setMeta("agent_last_flush", "1700000000");
    store.setMeta("tick_interval_s", "7.5");

    const SelfStats stats = store.selfStats();
    EXPECT_EQ(stats.sampleRows, 3);
    EXPECT_EQ(stats.instanceRows, 2);
    EXPECT_EQ(stats.machineRows, 2);
    // The oldest machine row, now − 900, is expected here, even though it is earlier than every
    // sample row.
    EXPECT_EQ(stats.firstSampleTS, now - 900);
    EXPECT_EQ(stats.tickMsLast, 41.5);
    // Figures parse with a leading plus sign and in exponent form, so "+38" is 38 and "1e2" is
    // 100.
    EXPECT_EQ(stats.tickMsAvg, 38.0);
    EXPECT_EQ(stats.tickMsMedian, 100.0);
    EXPECT_EQ(stats.tickCPUMsMedian, 12.25);
    EXPECT_EQ(stats.samplesLast, 101);
    EXPECT_EQ(stats.lastFlush, 1'700'000'000);
    EXPECT_EQ(stats.tickInterval, 7.5);
}

TEST_F(MachineQueriesTest, SelfStatsFiguresThatAreNotNumbersAreAbsent) {
    struct Case {
        const char* text;
        std::optional<double> figure;   // as tick_ms_last
        std::optional<int64_t> count;   // as samples_last
    };
    // Decimal figures accept a sign, a fraction or an exponent, while counts take integers only.
    // Empty text, leading spaces, trailing units and doubled signs are rejected. Twenty nines
    // overflow int64, so they give no count but still give 1e20 as a figure.
    const std::vector<Case> cases = {
        {"7", 7.0, 7},
        {"-3", -3.0, -3},
        {"+12", 12.0, 12},
        {"1.5", 1.5, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12ms", std::nullopt, std::nullopt},
        {" 4", std::nullopt, std::nullopt},
        {"+-4", std::nullopt, std::nullopt},
        {"99999999999999999999", 1e20, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case overwrites both keys, so only the current text is read.
        store.setMeta("tick_ms_last", c.text);
        store.setMeta("samples_last", c.text);
        const SelfStats stats = store.selfStats();
        EXPECT_EQ(stats.tickMsLast, c.figure) << '"' << c.text << '"';
        EXPECT_EQ(stats.samplesLast, c.count) << '"' << c.text << '"';
    }
}

TEST_F(MachineQueriesTest, StatisticsCountEveryTableButMeta) {
    using Counts = std::vector<std::pair<std::string, int64_t>>;
    // Tables are listed in a fixed order, and meta is never counted, even after setMeta.
    EXPECT_EQ(store.statistics(), (Counts{{"instance", 0}, {"sample", 0}, {"hourly", 0}, {"daily", 0}, {"machine", 0},
                                          {"app_snapshot", 0}, {"app_change", 0}, {"event", 0}, {"note", 0}}));

    const int64_t id = addInstance(db, {.pid = 1});
    addSample(db, now - 60, id, MiB);
    addSample(db, now, id, MiB);
    test::addHourly(db, now - 3600, id, 1.0);
    addMachine(db, {.ts = now});
    store.saveAppSnapshot("2023-11-14", {{"/Applications/A.app", std::nullopt, "A", std::nullopt, 0, "Applications"}});
    store.replaceAppChanges("2023-11-14", {{"", "added", "/Applications/A.app", std::nullopt, "A", std::nullopt}});
    store.insertEvent(now, "agent_start", std::nullopt);
    // Two events give a count of two. Each other table gets exactly one row, except sample, which
    // gets two.
    store.insertEvent(now, "agent_stop", std::nullopt);
    store.saveNote(Note{"pid:1", "p1", "note", "manual", 0});
    store.setMeta("k", "v");
    EXPECT_EQ(store.statistics(), (Counts{{"instance", 1}, {"sample", 2}, {"hourly", 1}, {"daily", 0}, {"machine", 1},
                                          {"app_snapshot", 1}, {"app_change", 1}, {"event", 2}, {"note", 1}}));
}

}  // namespace
}  // namespace quarn
