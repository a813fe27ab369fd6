// The process history reads: growth, energy, one instance's curve and its
// stored identity, on small hand-made histories whose answers are known.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "kit/store/Store.h"
#include "platform/fakes/FakeClock.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::addHourly;
using test::addInstance;
using test::addSample;
using test::InstanceRow;
using test::MiB;
using test::TempDir;

constexpr int64_t now = 1'700'000'000;
constexpr int64_t hour = 3'600;
constexpr int64_t day = 86'400;

class QueriesTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock{static_cast<double>(now) + 0.75};  // whole seconds are what counts
    Store store{dir / "quarn.sqlite", clock};
    Database& db = store.db();

    int64_t instance(int64_t pid, const std::string& name = "proc") {
        return addInstance(db, InstanceRow{.pid = pid, .name = name});
    }
};

std::vector<int64_t> ids(const std::vector<GrowthRow>& rows) {
    std::vector<int64_t> list;
    for (const auto& row : rows) list.push_back(row.id);
    return list;
}

// --- Growth ---

TEST_F(QueriesTest, GrowthSummarisesEachInstancesPointsLargestGrowthFirst) {
    const int64_t leaky = addInstance(db, InstanceRow{.pid = 11,
                                                      .startedAt = 1'699'000'000,
                                                      .name = "leaky",
                                                      .path = "/usr/bin/leaky",
                                                      .bundleID = "com.example.leaky",
                                                      .kind = "app",
                                                      .attributionName = "Leaky",
                                                      .parentPID = 1,
                                                      .uid = 501});
    addSample(db, now - 3000, leaky, 100 * MiB);
    addSample(db, now - 2000, leaky, std::nullopt, 90 * MiB);  // the resident size stands in
    addSample(db, now - 1000, leaky, 130 * MiB, 200 * MiB);     // the footprint wins
    addSample(db, now - 60, leaky, 120 * MiB);

    const int64_t edge = instance(12);  // last point exactly one hour old
    addSample(db, now - 3700, edge, 5 * MiB);
    addSample(db, now - 3600, edge, 15 * MiB);

    const int64_t single = instance(13);
    addSample(db, now - 100, single, 50 * MiB);

    const int64_t shrinking = instance(14);
    addSample(db, now - 600, shrinking, 200 * MiB);
    addSample(db, now - 30, shrinking, 150 * MiB);

    const int64_t stale = instance(15);  // grew a lot, but 61 minutes ago
    addSample(db, now - 7200, stale, 10 * MiB);
    addSample(db, now - 3660, stale, 900 * MiB);

    const int64_t unmeasured = instance(16);  // never a memory figure
    addSample(db, now - 600, unmeasured, std::nullopt, std::nullopt, 50.0);
    addSample(db, now - 60, unmeasured, std::nullopt, std::nullopt, 50.0);

    addSample(db, now - 600, 999, 10 * MiB);  // no instance row
    addSample(db, now - 60, 999, 990 * MiB);

    const auto rows = store.growth(1, 80);
    ASSERT_EQ(ids(rows), (std::vector<int64_t>{leaky, edge, single, shrinking}));

    const GrowthRow& top = rows[0];
    EXPECT_EQ(top.pid, 11);
    EXPECT_EQ(top.startedAt, 1'699'000'000);
    EXPECT_EQ(top.name, "leaky");
    EXPECT_EQ(top.path, "/usr/bin/leaky");
    EXPECT_EQ(top.bundleID, "com.example.leaky");
    EXPECT_EQ(top.launchdLabel, std::nullopt);
    EXPECT_EQ(top.kind, "app");
    EXPECT_EQ(top.attributionName, "Leaky");
    EXPECT_EQ(top.uid, 501u);
    EXPECT_EQ(top.firstTS, now - 3000);
    EXPECT_EQ(top.lastTS, now - 60);
    EXPECT_EQ(top.sampleCount, 4);
    EXPECT_EQ(top.firstMemory, 100 * MiB);
    EXPECT_EQ(top.lastMemory, 120 * MiB);
    EXPECT_EQ(top.minMemory, 90 * MiB);
    EXPECT_EQ(top.maxMemory, 130 * MiB);
    EXPECT_EQ(top.delta(), 20 * MiB);

    EXPECT_EQ(rows[1].delta(), 10 * MiB);
    EXPECT_EQ(rows[2].delta(), 0);
    EXPECT_EQ(rows[2].sampleCount, 1);
    EXPECT_EQ(rows[2].firstTS, rows[2].lastTS);
    EXPECT_EQ(rows[3].delta(), -50 * MiB);
    // Absent identity fields read as absent, a missing uid as 0.
    EXPECT_EQ(rows[3].path, std::nullopt);
    EXPECT_EQ(rows[3].kind, std::nullopt);
    EXPECT_EQ(rows[3].attributionName, std::nullopt);
    EXPECT_EQ(rows[3].uid, 0u);

    EXPECT_EQ(ids(store.growth(1, 2)), (std::vector<int64_t>{leaky, edge}));
    EXPECT_TRUE(store.growth(1, 0).empty());
    EXPECT_TRUE(store.growth(1, -1).empty());
}

TEST_F(QueriesTest, GrowthLimitCountsOnlyInstancesThatHaveARow) {
    addSample(db, now - 600, 999, MiB);  // the largest growth, but no instance row
    addSample(db, now - 60, 999, 900 * MiB);
    const int64_t kept = instance(21);
    addSample(db, now - 60, kept, MiB);
    EXPECT_EQ(ids(store.growth(1, 1)), (std::vector<int64_t>{kept}));
}

// Far more instances than the first table of per-instance figures holds,
// interleaved tick by tick as the collector writes them.
TEST_F(QueriesTest, GrowthKeepsEveryInstanceApartInABusyWindow) {
    constexpr int64_t count = 1500;
    std::vector<int64_t> idOf(count + 1);
    db.transaction([&] {
        for (int64_t pid = 1; pid <= count; ++pid) idOf[static_cast<std::size_t>(pid)] = instance(pid);
        for (int64_t pid = 1; pid <= count; ++pid) addSample(db, now - 600, idOf[static_cast<std::size_t>(pid)], 1000 + pid);
        for (int64_t pid = 1; pid <= count; ++pid) addSample(db, now - 60, idOf[static_cast<std::size_t>(pid)], 1000 + 3 * pid);
    });
    const auto rows = store.growth(1, count + 10);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int64_t pid = count - static_cast<int64_t>(i);  // largest growth first
        ASSERT_EQ(rows[i].pid, pid);
        EXPECT_EQ(rows[i].firstMemory, 1000 + pid);
        EXPECT_EQ(rows[i].lastMemory, 1000 + 3 * pid);
        EXPECT_EQ(rows[i].sampleCount, 2);
    }
}

// One instance with points at known ages: samples carry whole MiB, hourly
// rows whole MiB plus a fraction, so the first point shows which table the
// window read and where it began.
TEST_F(QueriesTest, GrowthWindowIsClampedAndPicksSamplesOrHours) {
    const int64_t id = instance(30);
    for (const int64_t age : {int64_t{60}, 1 * day, 1 * day + 1, 14 * day, 14 * day + 1}) {
        addSample(db, now - age, id, age);
    }
    for (const int64_t age : {int64_t{1800}, 15 * day, 15 * day + 1, 30 * day, 180 * day, 180 * day + 1}) {
        addHourly(db, now - age, id, static_cast<double>(age) + 0.75);
    }

    struct Case {
        int64_t days;
        int64_t firstAge;  // age of the first point in the window
        int64_t lastAge;   // age of the last point
        int64_t count;
    };
    const std::vector<Case> cases = {
        {0, 1 * day, 60, 2},           // at least one day
        {-3, 1 * day, 60, 2},          //
        {1, 1 * day, 60, 2},           // a point exactly at the window's start counts
        {14, 14 * day, 60, 4},         // still samples
        {15, 15 * day, 1800, 2},       // hourly rows from 15 days on
        {30, 30 * day, 1800, 4},       //
        {180, 180 * day, 1800, 5},     //
        {365, 180 * day, 1800, 5},     // at most 180 days
    };
    for (const auto& c : cases) {
        const auto rows = store.growth(c.days, 10);
        ASSERT_EQ(rows.size(), 1u) << "days " << c.days;
        EXPECT_EQ(rows[0].firstTS, now - c.firstAge) << "days " << c.days;
        EXPECT_EQ(rows[0].firstMemory, c.firstAge) << "days " << c.days;  // fractions of hourly averages cut off
        EXPECT_EQ(rows[0].lastTS, now - c.lastAge) << "days " << c.days;
        EXPECT_EQ(rows[0].sampleCount, c.count) << "days " << c.days;
    }
}

TEST_F(QueriesTest, GrowthFromHourlyRowsUsesTheirAverages) {
    const int64_t id = instance(40);
    addHourly(db, now - 7200, id, 1000.9);
    addHourly(db, now - 5400, id, std::nullopt, std::nullopt);  // no memory figure: not a point
    addHourly(db, now - 3600, id, std::nullopt, 2000.7);         // the resident average stands in
    // Its newest hour began more than an hour ago: no row until maintenance
    // has rolled up the current hour.
    const int64_t waiting = instance(41);
    addHourly(db, now - 3601, waiting, 5000.0);

    const auto rows = store.growth(15, 10);
    ASSERT_EQ(ids(rows), (std::vector<int64_t>{id}));
    EXPECT_EQ(rows[0].firstMemory, 1000);
    EXPECT_EQ(rows[0].lastMemory, 2000);
    EXPECT_EQ(rows[0].minMemory, 1000);
    EXPECT_EQ(rows[0].maxMemory, 2000);
    EXPECT_EQ(rows[0].sampleCount, 2);
}

// What growth answers, taken straight from its definition in plain SQL:
// the points of the window per instance, the first and last by time, kept
// when the last is at most an hour old and the instance has a row; largest
// growth first, equal growths by id.
std::vector<GrowthRow> growthByDefinition(Database& db, bool hourly, int64_t from, int64_t limit) {
    const std::string points =
        hourly ? "SELECT instance_id AS id, hour AS ts, CAST(COALESCE(fp_avg, rss_avg) AS INTEGER) AS v FROM hourly "
                 "WHERE hour >= ?1 AND v IS NOT NULL"
               : "SELECT instance_id AS id, ts, COALESCE(footprint, rss) AS v FROM sample WHERE ts >= ?1 "
                 "AND v IS NOT NULL";
    const std::string sql =
        "WITH p AS (" + points + "), s AS (SELECT id, MIN(ts) AS f, MAX(ts) AS l, COUNT(*) AS n, MIN(v) AS lo, "
        "MAX(v) AS hi FROM p GROUP BY id) "
        "SELECT i.id, i.pid, i.started_at, i.name, i.path, i.bundle_id, i.launchd_label, i.attribution_kind, "
        "i.attribution_name, i.uid, s.f, s.l, s.n, "
        "(SELECT v FROM p WHERE p.id = s.id AND p.ts = s.f), (SELECT v FROM p WHERE p.id = s.id AND p.ts = s.l), "
        "s.lo, s.hi FROM s JOIN instance i ON i.id = s.id WHERE s.l >= ?2 "
        "ORDER BY (SELECT v FROM p WHERE p.id = s.id AND p.ts = s.l) - (SELECT v FROM p WHERE p.id = s.id AND "
        "p.ts = s.f) DESC, s.id LIMIT ?3";
    std::vector<GrowthRow> rows;
    db.query(sql, {SQLValue::integer(from), SQLValue::integer(now - hour), SQLValue::integer(limit)},
             [&](const Row& r) {
                 rows.push_back(GrowthRow{r.integer(0), static_cast<int32_t>(r.integer(1)), r.integer(2), r.text(3),
                                          r.textOrNil(4), r.textOrNil(5), r.textOrNil(6), r.textOrNil(7),
                                          r.textOrNil(8), static_cast<uint32_t>(r.integer(9)), r.integer(10),
                                          r.integer(11), r.integer(12), r.integer(13), r.integer(14),
                                          r.integer(15), r.integer(16)});
             });
    return rows;
}

// A history of many instances with points of every kind (footprint, resident
// size only, neither, points before the window, instances gone for more
// than an hour, instances without a row) answers as the definition does,
// over samples and over hourly rows.
TEST_F(QueriesTest, GrowthAnswersAsItsDefinitionOnAMixedHistory) {
    std::mt19937_64 random(49);
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    db.transaction([&] {
        for (int64_t pid = 1; pid <= 300; ++pid) {
            const int64_t id = pid % 17 == 0 ? 100'000 + pid  // samples without an instance row
                                             : addInstance(db, InstanceRow{.pid = pid, .name = "p" + std::to_string(pid),
                                                                           .kind = pid % 3 ? "app" : "daemon",
                                                                           .uid = pid % 5});
            const int64_t newest = pid % 7 == 0 ? pick(2 * hour, 20 * day) : pick(0, hour - 60);
            const int64_t points = pick(1, 40);
            std::set<int64_t> ages{newest};
            while (static_cast<int64_t>(ages.size()) < points) ages.insert(newest + pick(0, 25 * day));
            for (const int64_t age : ages) {
                // 0-6: a footprint and a resident size; 7, 8: the resident
                // size only; 9: neither (no point).
                const int64_t kind = pick(0, 9);
                const int64_t footprint = pick(1, 900) * MiB;
                const int64_t rss = pick(1, 900) * MiB;
                addSample(db, now - age, id, kind < 7 ? std::optional(footprint) : std::nullopt,
                          kind != 9 ? std::optional(rss) : std::nullopt);
                const auto fpAvg = static_cast<double>(footprint) + 0.5;
                const auto rssAvg = static_cast<double>(rss) + 0.25;
                addHourly(db, now - age, id, kind < 7 ? std::optional(fpAvg) : std::nullopt,
                          kind != 9 ? std::optional(rssAvg) : std::nullopt);
            }
        }
    });
    for (const int64_t days : {1, 7, 14, 15, 30}) {
        const bool hourly = days >= 15;
        const auto expected = growthByDefinition(db, hourly, now - days * day, 80);
        ASSERT_GT(expected.size(), 20u) << "days " << days;
        const auto rows = store.growth(days, 80);
        ASSERT_EQ(rows.size(), expected.size()) << "days " << days;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const GrowthRow& a = rows[i];
            const GrowthRow& b = expected[i];
            EXPECT_EQ(std::tie(a.id, a.pid, a.name, a.kind, a.uid, a.firstTS, a.lastTS, a.sampleCount),
                      std::tie(b.id, b.pid, b.name, b.kind, b.uid, b.firstTS, b.lastTS, b.sampleCount))
                << "days " << days << " row " << i;
            EXPECT_EQ(std::tie(a.firstMemory, a.lastMemory, a.minMemory, a.maxMemory),
                      std::tie(b.firstMemory, b.lastMemory, b.minMemory, b.maxMemory))
                << "days " << days << " row " << i;
        }
    }
}

// The gathering function the scan uses has no meaning outside it: called
// from any other statement it fails that statement instead of writing
// through a missing table.
TEST_F(QueriesTest, GrowthGathererRefusesAStatementThatBindsNoTable) {
    EXPECT_THROW(db.scalarInt("SELECT growth_points(NULL, 1, 2, 3)"), DBError);
    EXPECT_THROW(db.scalarInt("SELECT growth_points(?1, 1, 2, 3)", {SQLValue::integer(42)}), DBError);
    const int64_t id = instance(50);
    addSample(db, now - 60, id, MiB);
    EXPECT_EQ(store.growth(1, 10).size(), 1u);  // the connection goes on answering
}

// --- Energy ---

TEST_F(QueriesTest, EnergyAddsUpThePowerOfEachApp) {
    const int64_t web = addInstance(db, {.pid = 1, .name = "WebContent", .kind = "app", .attributionName = "Safari"});
    const int64_t helper =
        addInstance(db, {.pid = 2, .name = "SafariHelper", .kind = "agent", .attributionName = "Safari"});
    const int64_t mdsNamed = addInstance(db, {.pid = 3, .name = "mds", .kind = "system", .attributionName = ""});
    const int64_t mdsBare = addInstance(db, {.pid = 4, .name = "mds"});
    const int64_t zoom = addInstance(db, {.pid = 5, .name = "zoom"});

    addSample(db, now - 600, web, MiB, std::nullopt, 10, 1.5);
    addSample(db, now - 300, web, MiB, std::nullopt, 20, 3.0);
    addSample(db, now - 120, web, MiB, std::nullopt, 90, 0.0);  // no power: not counted
    addSample(db, now - 60, helper, MiB, std::nullopt, 30, 0.5);
    addSample(db, now - 60, mdsNamed, MiB, std::nullopt, 4, 0.25);
    addSample(db, now - 120, mdsBare, MiB, std::nullopt, 8, 0.75);
    addSample(db, now - 30, zoom, MiB, std::nullopt, 0, 6.0);
    addSample(db, now - 30, 999, MiB, std::nullopt, 0, 60.0);  // no instance row

    const auto usage = store.energyUsage(1, 30);
    ASSERT_EQ(usage.size(), 3u);
    EXPECT_EQ(usage[0].key, "zoom");
    EXPECT_EQ(usage[0].kind, std::nullopt);
    EXPECT_DOUBLE_EQ(usage[0].energyWh, 0.1);

    const EnergyUsage& safari = usage[1];
    EXPECT_EQ(safari.key, "Safari");
    EXPECT_EQ(safari.name, "Safari");
    EXPECT_EQ(safari.kind, "app");  // the greatest kind text of the group
    EXPECT_DOUBLE_EQ(safari.energyWh, 5.0 / 60.0);
    EXPECT_DOUBLE_EQ(safari.avgWatts, 5.0 / 3.0);
    EXPECT_DOUBLE_EQ(safari.peakWatts, 3.0);
    EXPECT_DOUBLE_EQ(safari.cpuAvg, 20.0);
    EXPECT_EQ(safari.samples, 3);

    const EnergyUsage& mds = usage[2];  // an empty or missing owner name groups by process name
    EXPECT_EQ(mds.key, "mds");
    EXPECT_EQ(mds.kind, "system");
    EXPECT_DOUBLE_EQ(mds.energyWh, 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(mds.avgWatts, 0.5);
    EXPECT_DOUBLE_EQ(mds.peakWatts, 0.75);
    EXPECT_DOUBLE_EQ(mds.cpuAvg, 6.0);
    EXPECT_EQ(mds.samples, 2);

    const auto top = store.energyUsage(1, 2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].key, "Safari");
    EXPECT_TRUE(store.energyUsage(1, 0).empty());
    EXPECT_TRUE(store.energyUsage(1, -5).empty());
}

TEST_F(QueriesTest, EnergyWindowIsOneToTwentyFourHours) {
    const int64_t app = instance(1, "app");
    for (const int64_t age : {int64_t{60}, hour, hour + 1, 24 * hour, 24 * hour + 1}) {
        addSample(db, now - age, app, MiB, std::nullopt, 0, 1.0);
    }
    const std::vector<std::pair<int64_t, int64_t>> cases = {{0, 2}, {1, 2}, {2, 3}, {24, 4}, {48, 4}};
    for (const auto& [hours, samples] : cases) {
        const auto usage = store.energyUsage(hours, 10);
        ASSERT_EQ(usage.size(), 1u) << "hours " << hours;
        EXPECT_EQ(usage[0].samples, samples) << "hours " << hours;
    }
}

// --- Series ---

TEST_F(QueriesTest, SeriesReadsSamplesUpToADayAndHourlyRowsBeyond) {
    const int64_t id = instance(1);
    const int64_t other = instance(2);
    addSample(db, now - 60, id, std::nullopt, std::nullopt, 3.5);  // no memory figure: 0
    addSample(db, now - 600, id, std::nullopt, 7 * MiB, 1.0);
    addSample(db, now - day, id, 9 * MiB, 8 * MiB, 2.0);
    addSample(db, now - day - 1, id, MiB);
    addSample(db, now - 60, other, MiB);
    addHourly(db, now - 3600, id, std::nullopt, 500.5, 2.5);
    addHourly(db, now - 25 * hour, id, 1000.9, std::nullopt, std::nullopt);  // no CPU average: 0
    addHourly(db, now - 25 * hour - 1, id, 1.0);
    addHourly(db, now - 3600, other, 1.0);

    const auto samples = store.series(id, 24);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].ts, now - day);
    EXPECT_EQ(samples[0].memory, 9 * MiB);
    EXPECT_EQ(samples[0].cpu, 2.0);
    EXPECT_EQ(samples[1].ts, now - 600);
    EXPECT_EQ(samples[1].memory, 7 * MiB);
    EXPECT_EQ(samples[2].ts, now - 60);
    EXPECT_EQ(samples[2].memory, 0);
    EXPECT_EQ(samples[2].cpu, 3.5);

    const auto hours = store.series(id, 25);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].ts, now - 25 * hour);
    EXPECT_EQ(hours[0].memory, 1000);
    EXPECT_EQ(hours[0].cpu, 0.0);
    EXPECT_EQ(hours[1].ts, now - 3600);
    EXPECT_EQ(hours[1].memory, 500);
    EXPECT_EQ(hours[1].cpu, 2.5);

    EXPECT_TRUE(store.series(id, 0).empty());
    EXPECT_TRUE(store.series(12345, 24).empty());
}

// --- Instance detail ---

TEST_F(QueriesTest, InstanceDetailMapsTheRowAndItsNulls) {
    const int64_t full = addInstance(db, InstanceRow{.pid = 77,
                                                     .startedAt = 1'699'999'000,
                                                     .name = "launchd-job",
                                                     .path = "/usr/libexec/job",
                                                     .launchdLabel = "com.example.job",
                                                     .kind = "daemon",
                                                     .attributionName = "Job",
                                                     .parentPID = 1,
                                                     .uid = 0,
                                                     .firstSeen = 1'699'999'100,
                                                     .lastSeen = 1'699'999'900});
    const auto detail = store.instanceDetail(full);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->id, full);
    EXPECT_EQ(detail->pid, 77);
    EXPECT_EQ(detail->startedAt, 1'699'999'000);
    EXPECT_EQ(detail->name, "launchd-job");
    EXPECT_EQ(detail->path, "/usr/libexec/job");
    EXPECT_EQ(detail->bundleID, std::nullopt);
    EXPECT_EQ(detail->launchdLabel, "com.example.job");
    EXPECT_EQ(detail->kind, "daemon");
    EXPECT_EQ(detail->attributionName, "Job");
    EXPECT_EQ(detail->parentPID, 1);
    EXPECT_EQ(detail->uid, 0u);
    EXPECT_EQ(detail->firstSeen, 1'699'999'100);
    EXPECT_EQ(detail->lastSeen, 1'699'999'900);

    const auto bare = store.instanceDetail(instance(78));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->parentPID, 0);
    EXPECT_EQ(bare->uid, 0u);
    EXPECT_EQ(bare->path, std::nullopt);
    EXPECT_EQ(bare->kind, std::nullopt);

    EXPECT_EQ(store.instanceDetail(4242), std::nullopt);
}

}  // namespace
}  // namespace quarn
