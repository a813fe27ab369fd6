// The tick loop over fakes: its schedule, stops, timers, timings, failures
// and the daily software snapshot, driven by a clock that never sleeps.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include <fmt/format.h>

#include "collector/CollectorRig.h"
#include "kit/support/ControlText.h"
#include "kit/text/Fmt.h"
#include "platform/fakes/FakeProcessSource.h"
#include "testlib/ChildProcess.h"

namespace quarn {
namespace {

using test::CollectorRig;
using test::LogCapture;
using test::startWall;

constexpr int64_t firstTick = static_cast<int64_t>(startWall) + 2;  // after the warm-up

// Verbose logging for one test.
class VerboseLog {
public:
    VerboseLog() : was_(Log::isVerbose()) { Log::setVerbose(true); }
    ~VerboseLog() { Log::setVerbose(was_); }

private:
    bool was_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CollectorRunTest, AnnouncesItselfWhileRunningAndCleansUpAfterAStop) {
    CollectorRig rig;
    LogCapture log;
    FakeProcessSource system;
    CollectorRig::addRunningCollector(system, 4242, rig.folders);
    std::optional<int32_t> runningDuringTick;
    rig.processes.onRead = [&](int call) {
        if (call == 1) runningDuringTick = Collector::runningPID(rig.folders, system);
    };

    rig.runTicks(2);

    EXPECT_EQ(runningDuringTick, 4242);
    EXPECT_FALSE(std::filesystem::exists(Paths::supportDirectory(rig.folders) / "agent.pid"));
    EXPECT_FALSE(Collector::runningPID(rig.folders, system));
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_start' AND ts = " +
                        std::to_string(static_cast<int64_t>(startWall))),
              1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_stop' AND payload IS NULL"), 1);
    // The warm-up comes 2 s before the first tick; ticks are stamped with the wall clock.
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts IN (" + std::to_string(firstTick) + ", " +
                        std::to_string(firstTick + 60) + ")"),
              2);
    EXPECT_EQ(rig.meta("agent_pid"), "4242");
    EXPECT_EQ(rig.meta("agent_last_flush"), std::to_string(firstTick + 60));
    EXPECT_EQ(rig.meta("samples_last"), "2");
    for (const char* key : {"tick_ms_sample", "tick_ms_enrich", "tick_ms_sampling", "tick_ms_flush", "tick_ms_last",
                            "tick_ms_avg", "tick_ms_maint", "tick_ms_snapshot", "tick_ms_median", "tick_cpu_ms",
                            "tick_cpu_ms_median"}) {
        EXPECT_EQ(rig.meta(key), "0.0") << key;
    }
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[INFO] Collector stopped");
    EXPECT_EQ(log.starting("[INFO] tick ").size(), 2u);
}

// agent.pid may outlive its collector (killed, or the machine lost power),
// and its PID go to another program: only a QuarnAgent that holds the
// default database's lock is the collector.
TEST(CollectorRunTest, RunningMeansACollectorHoldingTheDatabasesLockUnderThePID) {
    struct Case {
        const char* name;
        std::string shortName;  // of the process under the PID; empty: no such process
        bool locked;            // it holds the default database's lock
        int32_t state;
        bool running;
    };
    const Case cases[] = {
        {"the collector", Collector::programName, true, 3, true},
        {"another program took the PID", "editor", false, 3, false},
        {"another program that holds the lock", "sqlite3", true, 3, false},
        {"a collector of another database", Collector::programName, false, 3, false},
        {"a collector that ended and was not reaped yet", Collector::programName, true, 5, false},
        {"nobody has the PID", "", false, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Folders folders = Folders::under(dir.path());
        test::writeFile(Paths::supportDirectory(folders) / "agent.pid", "4321\n");
        FakeProcessSource system;
        if (!c.shortName.empty()) {
            FakeProcess process;
            process.entry = ProcessEntry{4321, 1, 501, c.shortName, 1'700'000'000, c.state};
            if (c.locked) process.lockedFiles = {Paths::databaseURL(folders)};
            system.add(process);
        }
        EXPECT_EQ(Collector::runningPID(folders, system).has_value(), c.running);
    }
}

// The same against this machine's processes: a live program of ours under
// the PID of a PID file left behind is not the collector.
TEST(CollectorRunTest, APIDFileLeftBehindNamingALiveProgramIsNotRunning) {
    test::TempDir dir;
    const Folders folders = Folders::under(dir.path());
    { Store made(Paths::databaseURL(folders), Clock::system(), folders); }
    test::ChildProcess child({"sh", "-c", "echo ready; exec sleep 60"});
    ASSERT_EQ(child.readLine(), "ready");
    test::writeFile(Paths::supportDirectory(folders) / "agent.pid", std::to_string(child.pid()));
    EXPECT_FALSE(Collector::runningPID(folders));
    // This test program holds the lock as a collector would, but is none.
    Store collector(Paths::databaseURL(folders), Store::Role::collector, Clock::system(), folders);
    test::writeFile(Paths::supportDirectory(folders) / "agent.pid", std::to_string(::getpid()));
    EXPECT_TRUE(ProcessSource::system().holdsFileLock(::getpid(), Paths::databaseURL(folders)));
    EXPECT_FALSE(Collector::runningPID(folders));
}

TEST(CollectorRunTest, APIDFileThatCannotBeWrittenStopsTheRunBeforeAnythingHappens) {
    CollectorRig rig;
    rig.collector();
    std::filesystem::create_directories(Paths::supportDirectory(rig.folders) / "agent.pid" / "taken");
    EXPECT_THROW(rig.collector().run(), std::filesystem::filesystem_error);
    EXPECT_EQ(rig.processes.reads, 0);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event"), 0);
}

TEST(CollectorRunTest, ADatabaseThatCannotBeOpenedMeansNoCollector) {
    CollectorRig rig;
    rig.options.databasePath = rig.tmp / "missing" / "quarn.sqlite";
    EXPECT_THROW(rig.collector(), DBError);
    EXPECT_FALSE(std::filesystem::exists(rig.tmp / "missing"));
}

struct Schedule {
    std::vector<double> starts;  // uptime seconds at which each tick read the table
    std::vector<double> ends;    // the same after the tick's own work
};

// Ticks that each take `tickSeconds`, run `ticks` times.
Schedule runSchedule(CollectorRig& rig, double tickSeconds, int ticks) {
    Schedule schedule;
    rig.processes.onRead = [&](int call) {
        schedule.starts.push_back(rig.clock.uptimeSeconds());
        if (call > 0) rig.clock.fake.advance(tickSeconds);
        schedule.ends.push_back(rig.clock.uptimeSeconds());
    };
    rig.runTicks(ticks);
    return schedule;
}

TEST(CollectorScheduleTest, TicksStartEveryIntervalOrOneSecondAfterALongTick) {
    struct Case {
        const char* name;
        double interval;
        double tickSeconds;
        bool fromEnd;  // the gap is measured from the end of the previous tick
        double low;
        double high;
    };
    const Case cases[] = {
        {"short ticks keep the interval", 60, 3, false, 60, 60.5},
        {"a very short tick", 60, 0.3, false, 60, 60.5},
        {"a tick longer than the interval", 60, 70, true, 1, 1.5},
        {"a tick of interval - 0.8 s waits at least 1 s", 5, 4.2, true, 1, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectorRig rig;
        rig.options.interval = c.interval;
        const Schedule schedule = runSchedule(rig, c.tickSeconds, 4);
        ASSERT_EQ(schedule.starts.size(), 5u);
        EXPECT_DOUBLE_EQ(schedule.starts[1] - schedule.starts[0], Collector::warmUpSeconds);
        for (std::size_t i = 2; i < schedule.starts.size(); ++i) {
            const double gap = schedule.starts[i] - (c.fromEnd ? schedule.ends[i - 1] : schedule.starts[i - 1]);
            EXPECT_GE(gap, c.low) << "tick " << i;
            EXPECT_LE(gap, c.high) << "tick " << i;
        }
        // The app shows how often the collector samples from what it stored.
        EXPECT_EQ(rig.meta("tick_interval_s"), fmt::format("{:.1f}", c.interval));
    }
}

// Maintenance and snapshot timers run on uptime: a wall clock set a day
// back or forward neither stops sampling nor shifts them.
TEST(CollectorScheduleTest, SettingTheWallClockChangesOnlyTheTickStamps) {
    for (const double shift : {-86'400.0, 86'400.0}) {
        SCOPED_TRACE(shift);
        CollectorRig rig;
        const VerboseLog verbose;
        LogCapture log;
        std::vector<double> starts;
        rig.processes.onRead = [&](int call) {
            starts.push_back(rig.clock.uptimeSeconds());
            if (call == 3) rig.clock.fake.setWall(rig.clock.now() + shift);
        };

        rig.runTicks(25);

        ASSERT_EQ(starts.size(), 26u);
        for (std::size_t i = 2; i < starts.size(); ++i) EXPECT_DOUBLE_EQ(starts[i] - starts[i - 1], 60);
        EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 25);
        // Set during tick 3, so tick 4 is the first stamped with the new time.
        const int64_t shifted = firstTick + 3 * 60 + static_cast<int64_t>(shift);
        EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts = " + std::to_string(shifted)), 1);
        // Ticks 1, 12 and 23: each more than 600 s of uptime after the previous run.
        EXPECT_EQ(log.starting("[DEBUG] Maintenance: ").size(), 3u);
    }
}

// A wall clock set 20 days ahead for half an hour, over three maintenance
// runs, while the collector goes on writing ticks stamped by it: retention
// goes by the boot clock's time, so no earlier sample goes. When the clock
// comes back, the ticks it stamped move back to when they were written.
TEST(CollectorScheduleTest, AClockSetAheadDeletesNothingAndItsTicksMoveBackWhenItReturns) {
    constexpr double lead = 20 * 86'400.0;
    CollectorRig rig;
    LogCapture log;
    rig.processes.onRead = [&](int call) {
        if (call == 25) rig.clock.fake.setWall(rig.clock.now() + lead);
        if (call == 60) rig.clock.fake.setWall(rig.clock.now() - lead);
    };

    rig.runTicks(75);

    // Two kept processes a tick; maintenance at ticks 1, 12, 23, 34, 45, 56, 67.
    EXPECT_EQ(rig.count("SELECT count(*) FROM sample"), 150);
    EXPECT_EQ(log.starting("[WARN] Retention goes by the time that passed").size(), 3u);
    EXPECT_EQ(log.starting("[WARN] The clock came back from 20.0 days ahead: 70 samples").size(), 1u);
    const int64_t end = static_cast<int64_t>(rig.clock.now());
    EXPECT_EQ(rig.count("SELECT count(*) FROM sample WHERE ts > " + std::to_string(end)), 0);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts > " + std::to_string(end)), 0);
    // One tick a minute from the first to the last, none lost, none doubled.
    EXPECT_EQ(rig.count("SELECT count(DISTINCT ts) FROM machine"), 75);
    EXPECT_EQ(rig.count("SELECT max(ts) - min(ts) FROM machine"), 74 * 60);
}

TEST(CollectorStopTest, AStopDuringTheWaitEndsItWithinHalfASecond) {
    CollectorRig rig;
    LogCapture log;
    int sleepsAtStop = 0;
    rig.clock.afterSleep = [&] {
        // The tenth half-second of the wait after the first tick.
        if (rig.processes.reads == 2 && rig.clock.sleeps == 11) {
            sleepsAtStop = rig.clock.sleeps;
            rig.collector().stop();
        }
    };
    rig.collector().run();
    EXPECT_EQ(sleepsAtStop, 11);
    EXPECT_EQ(rig.clock.sleeps, sleepsAtStop);
    EXPECT_EQ(rig.processes.reads, 2);
    EXPECT_EQ(log.lines().back(), "[INFO] Collector stopped");
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_stop'"), 1);
}

TEST(CollectorStopTest, AStopDuringATickLetsItFinishWithoutWaiting) {
    CollectorRig rig;
    LogCapture log;
    rig.runTicks(1);
    EXPECT_EQ(rig.clock.sleeps, 1);  // the warm-up only
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 1);
    EXPECT_EQ(log.starting("[INFO] tick ").size(), 1u);
}

TEST(CollectorStopTest, AStopBeforeTheRunStillRecordsStartAndStop) {
    CollectorRig rig;
    rig.collector().stop();
    rig.collector().run();
    EXPECT_EQ(rig.processes.reads, 1);  // the warm-up only
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 0);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind IN ('agent_start', 'agent_stop')"), 2);
    EXPECT_FALSE(std::filesystem::exists(Paths::supportDirectory(rig.folders) / "agent.pid"));
}

TEST(CollectorTimingTest, TheAverageBlendsTheStoredOne) {
    struct Case {
        std::optional<std::string> stored;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "10.0"}, {"20", "18.0"}, {"20.0", "18.0"}, {"+5.5", "6.4"},
        {"fast", "10.0"},       {"", "10.0"},   {"nan", "10.0"},  {"inf", "10.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        CollectorRig rig;
        if (c.stored) {
            Store before(rig.options.databasePath, rig.clock, rig.folders);
            before.setMeta("tick_ms_avg", *c.stored);
        }
        rig.processes.onRead = [&](int call) {
            if (call > 0) rig.clock.fake.advance(0.010);
        };
        rig.runTicks(1);
        EXPECT_EQ(rig.meta("tick_ms_last"), "10.0");
        EXPECT_EQ(rig.meta("tick_ms_avg"), c.expected);
    }
}

TEST(CollectorTimingTest, MediansOverTheLastTwentyTicksAndTheTimingLine) {
    struct Case {
        const char* name;
        std::vector<double> tickMs;  // whole-tick time; CPU time is twice as much
        std::string median;
        std::string cpuMedian;
    };
    std::vector<double> rising;
    for (int i = 1; i <= 25; ++i) rising.push_back(i);
    const Case cases[] = {
        {"an even count takes the upper median", {10, 20, 30, 40}, "30.0", "60.0"},
        {"after 25 ticks only the last 20 count", rising, "16.0", "32.0"},
        {"one slow tick does not move it", {5, 5, 900, 5, 5}, "5.0", "10.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectorRig rig;
        LogCapture log;
        rig.processes.onRead = [&](int call) {
            if (call == 0) return;
            rig.clock.fake.advance(c.tickMs[call - 1] / 1000);
            rig.clock.fake.spendCPU(2 * c.tickMs[call - 1] / 1000);
        };
        rig.runTicks(static_cast<int>(c.tickMs.size()));
        EXPECT_EQ(rig.meta("tick_ms_median"), c.median);
        EXPECT_EQ(rig.meta("tick_cpu_ms_median"), c.cpuMedian);
        const double last = c.tickMs.back();
        EXPECT_EQ(rig.meta("tick_cpu_ms"), fmt::format("{:.1f}", 2 * last));
        EXPECT_EQ(rig.meta("tick_ms_sample"), fmt::format("{:.1f}", last));
        EXPECT_EQ(log.starting("[INFO] tick ").back(),
                  fmt::format("[INFO] tick {:.0f}ms (cpu {:.0f}ms) = sample {:.0f} + enrich 0 + flush 0 + maint 0 + snap 0",
                              last, 2 * last, last));
    }
}

TEST(CollectorFailureTest, AFailingFlushIsLoggedAndTheNextTickComesOnTime) {
    CollectorRig rig;
    LogCapture log;
    std::vector<double> starts;
    std::optional<std::string> lastFlushBeforeTick3;
    std::optional<std::string> samplesBeforeTick3;
    rig.processes.onRead = [&](int call) {
        starts.push_back(rig.clock.uptimeSeconds());
        if (call == 1) rig.addProcess(103, "/usr/bin/big", 500 * test::MiB);
        if (call == 2) {
            rig.addProcess(104, "/usr/bin/bigger", 400 * test::MiB);
            rig.db().exec("CREATE TRIGGER full BEFORE INSERT ON machine BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        }
        if (call == 3) {
            rig.db().exec("DROP TRIGGER full");
            lastFlushBeforeTick3 = rig.meta("agent_last_flush");
            samplesBeforeTick3 = rig.meta("samples_last");
        }
    };

    rig.runTicks(3);

    const auto failures = log.starting("[ERROR] Sampling failed: ");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(contains(failures[0], "disk is full")) << failures[0];
    EXPECT_EQ(lastFlushBeforeTick3, std::to_string(firstTick));
    EXPECT_EQ(samplesBeforeTick3, "3");
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_DOUBLE_EQ(starts[3] - starts[2], 60);
    // Nothing of the failed tick was stored.
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 2);
    EXPECT_EQ(rig.count("SELECT count(*) FROM sample WHERE ts = " + std::to_string(firstTick + 60)), 0);
    EXPECT_EQ(log.starting("[INFO] tick ").size(), 2u);
}

TEST(CollectorFailureTest, AFailingMaintenanceWaitsItsPeriodToo) {
    CollectorRig rig;
    LogCapture log;
    {
        Store before(rig.options.databasePath, rig.clock, rig.folders);
        before.db().exec("CREATE TRIGGER full BEFORE INSERT ON hourly BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    rig.runTicks(12);
    // Tick 1 and tick 12, the first more than 600 s later.
    EXPECT_EQ(log.starting("[ERROR] Sampling failed: ").size(), 2u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 12);
    EXPECT_FALSE(rig.meta("tick_ms_maint"));
}

TEST(CollectorSummaryTest, VerboseCollectorsSummariseEveryFourMinutes) {
    CollectorRig rig;
    // A regular user's processes, each its own group.
    rig.identity.euid = 1000;
    for (const int32_t pid : {100, 101, 102}) rig.processes.table.remove(pid);
    rig.addProcess(100, "/usr/bin/editor", 300 * test::MiB);
    rig.addProcess(101, "/usr/bin/indexer", 40 * test::MiB);
    rig.options.verbose = true;
    LogCapture log;
    rig.runTicks(6);
    const auto lines = log.starting("[INFO] Processes ");
    // Ticks 1 and 6: 300 s apart; tick 5 is only 240 s after tick 1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[INFO] Processes 2, wrote 2 rows, top: editor=300 MB, indexer=40 MB, CPU 0.0%");
}

// The memory a burst of processes took is asked back from the allocator
// once the burst has passed, and only then: a tick with fewer than half the
// processes of the largest since the last release, and 256 fewer at least.
TEST(CollectorMemoryTest, TheMemoryOfABurstIsGivenBackOnceItHasPassed) {
    struct Case {
        const char* name;
        std::vector<int> extra;     // processes beside the rig's three, per tick
        std::vector<int> released;  // releases so far, after each tick
    };
    const Case cases[] = {
        {"a burst that passes", {0, 1000, 1000, 0, 0}, {0, 0, 0, 1, 1}},
        {"a small rise and fall", {0, 250, 0, 250, 0}, {0, 0, 0, 0, 0}},
        {"a slow decline", {0, 1000, 600, 400, 300}, {0, 0, 0, 1, 1}},
        {"two bursts", {0, 1000, 0, 1000, 0}, {0, 0, 1, 1, 2}},
        {"steady", {500, 500, 500, 500, 500}, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CollectorRig rig;
        std::vector<int> released;
        int present = 0;
        rig.processes.onRead = [&](int call) {
            if (call >= 2) released.push_back(rig.heap.returns.load());  // after tick call - 1
            const int wanted = call == 0 ? 0 : c.extra[static_cast<std::size_t>(call - 1)];
            for (; present < wanted; ++present) rig.addProcess(1000 + present, "/usr/bin/worker", 1 * test::MiB);
            for (; present > wanted; --present) rig.processes.table.remove(1000 + present - 1);
        };
        rig.runTicks(static_cast<int>(c.extra.size()));
        released.push_back(rig.heap.returns.load());
        EXPECT_EQ(released, c.released) << c.name;
    }
}

TEST(CollectorSummaryTest, QuietCollectorsDoNotSummarise) {
    CollectorRig rig;
    LogCapture log;
    rig.runTicks(6);
    EXPECT_TRUE(log.starting("[INFO] Processes ").empty());
}

class CollectorSnapshotTest : public testing::Test {
protected:
    void installApps(int count) {
        for (int i = 1; i <= count; ++i) {
            const std::string name = fmt::format("App{:02}", i);
            test::writeFile(rig.folders.applications() / (name + ".app") / "Contents" / "Info.plist",
                            "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>" + name +
                                "</string><key>CFBundleShortVersionString</key><string>1.0</string></dict></plist>");
        }
    }

    // An inventory of an earlier day, saved before the collector starts.
    void savePrevious(const std::string& day, const std::vector<std::string>& paths) {
        std::vector<AppSnapshotRow> rows;
        for (const auto& path : paths) {
            AppSnapshotRow row;
            row.path = path;
            row.name = std::filesystem::path(path).stem().string();
            row.version = "0.9";
            row.source = "applications";
            rows.push_back(row);
        }
        Store before(rig.options.databasePath, rig.clock, rig.folders);
        before.saveAppSnapshot(day, rows);
    }

    std::string today() const { return Fmt::day(firstTick); }

    // Runs one whole tick, its software snapshot included, and stops in the
    // wait after it: a stop asked during a tick leaves the inventory for the
    // next run (see AStopAskedDuringATickLeavesTheInventoryForTheNextRun).
    void runOneTick() {
        int sleeps = 0;
        rig.clock.afterSleep = [&] {
            // The first sleep is the warm-up before the tick.
            if (++sleeps == 2) rig.made->stop();
        };
        rig.collector().run();
        rig.clock.afterSleep = nullptr;
    }

    // Today's inventory saved as a baseline of `items` rows, with no changes.
    void expectBaseline(std::size_t items) {
        EXPECT_EQ(log.starting(fmt::format("[INFO] Software snapshot baseline: {} items (diffed daily from now on)", items))
                      .size(),
                  1u);
        EXPECT_EQ(rig.meta("snapshot_day"), today());
        EXPECT_EQ(rig.count("SELECT count(*) FROM app_snapshot WHERE day = '" + today() + "'"),
                  static_cast<int64_t>(items));
        EXPECT_EQ(rig.count("SELECT count(*) FROM app_change"), 0);
    }

    CollectorRig rig;
    LogCapture log;
};

TEST_F(CollectorSnapshotTest, TheFirstInventoryIsTheBaseline) {
    installApps(2);
    runOneTick();
    EXPECT_EQ(log.starting("[INFO] Software snapshot").size(), 1u);
    expectBaseline(2);
}

TEST_F(CollectorSnapshotTest, ChangesAgainstTheLastEarlierDayBecomeAtMostTwentyEvents) {
    installApps(29);
    savePrevious("2000-01-01", {"/very/old/Ancient.app"});
    savePrevious("2000-01-02", {"/gone/Old.app", (rig.folders.applications() / "App01.app").string()});

    runOneTick();

    // 28 added, App01 updated from 0.9, Old removed.
    EXPECT_EQ(log.starting("[INFO] Software snapshot: 29 items, 30 changes").size(), 1u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change WHERE day = '" + today() + "'"), 30);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind LIKE 'app_%'"), 20);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'app_updated' AND ts = " + std::to_string(firstTick) +
                        " AND payload = 'App01 0.9 \u2192 1.0'"),
              1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'app_added' AND payload = 'App02 1.0'"), 1);
    EXPECT_EQ(rig.meta("snapshot_day"), today());
}

TEST_F(CollectorSnapshotTest, APackageListChangedOverTwoDaysShowsAsThatDaysChanges) {
    const auto stanza = [](const char* name, const char* version) {
        return fmt::format("Package: {}\nStatus: install ok installed\nArchitecture: amd64\nVersion: {}\n\n", name,
                           version);
    };
    const auto status = rig.folders.dpkgDatabase() / "status";
    test::writeFile(status, stanza("editor", "1.0") + stanza("libold", "2.0") + stanza("shell", "5.1"));
    runOneTick();
    expectBaseline(3);

    // The next day, with one package updated, one removed and one installed.
    rig.made.reset();
    rig.processes.reads = 0;  // the new collector's warm-up is call 0 again
    test::writeFile(status, stanza("editor", "1.1") + stanza("shell", "5.1") + stanza("viewer", "0.3"));
    rig.clock.fake.advance(24 * 3600);
    const std::string nextDay = Fmt::day(static_cast<int64_t>(rig.clock.fake.now()) + 2);
    ASSERT_NE(nextDay, today());
    runOneTick();

    EXPECT_EQ(log.starting("[INFO] Software snapshot: 3 items, 3 changes").size(), 1u);
    // What the timeline reads.
    Store store(rig.options.databasePath, rig.clock, rig.folders);
    const std::vector<AppChange> changes = store.appChanges(7);
    ASSERT_EQ(changes.size(), 3u);
    const auto find = [&](const std::string& name) {
        return *std::find_if(changes.begin(), changes.end(), [&](const AppChange& c) { return c.name == name; });
    };
    EXPECT_EQ(find("editor").kind, "updated");
    EXPECT_EQ(find("editor").detail, "1.0 \u2192 1.1");
    EXPECT_EQ(find("viewer").kind, "added");
    EXPECT_EQ(find("viewer").detail, "0.3");
    EXPECT_EQ(find("libold").kind, "removed");
    for (const auto& change : changes) EXPECT_EQ(change.day, nextDay);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'app_added' AND payload = 'viewer 0.3'"), 1);
}

// A package list whose names and versions carry escape sequences and bidi
// overrides is stored escaped, and compares equal with itself the next day:
// no change is made up from the escaping.
TEST_F(CollectorSnapshotTest, ControlCharactersInTheInventoryAreStoredEscapedAndMakeNoChanges) {
    const auto status = rig.folders.dpkgDatabase() / "status";
    test::writeFile(status, "Package: evil\xE2\x80\xAEgnp.exe\nStatus: install ok installed\nVersion: 1.0\x1b[2J\n\n"
                            "Package: plain\nStatus: install ok installed\nVersion: 2.0\n\n");
    runOneTick();
    expectBaseline(2);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_snapshot WHERE name = 'evil\\u202egnp.exe' AND version = "
                        "'1.0\\x1b[2J'"),
              1);

    rig.made.reset();
    rig.processes.reads = 0;
    rig.clock.fake.advance(24 * 3600);
    runOneTick();
    EXPECT_EQ(log.starting("[INFO] Software snapshot: 2 items, 0 changes").size(), 1u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change"), 0);
}

TEST_F(CollectorSnapshotTest, TodaysInventoryIsNotTakenAgain) {
    installApps(2);
    { Store(rig.options.databasePath, rig.clock, rig.folders).setMeta("snapshot_day", today()); }
    runOneTick();
    EXPECT_TRUE(log.starting("[INFO] Software snapshot").empty());
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_snapshot"), 0);
}

TEST_F(CollectorSnapshotTest, AnEmptyInventoryIsNeitherSavedNorLogged) {
    runOneTick();
    EXPECT_TRUE(log.starting("[INFO] Software snapshot").empty());
    EXPECT_FALSE(rig.meta("snapshot_day"));
}

// Every connection opened while it is registered refuses to read the
// inventory table, so looking up the previous inventory fails while
// saving the new one still works.
int denyInventoryReads(void*, int action, const char* table, const char*, const char*, const char*) {
    if (action == SQLITE_READ && table != nullptr && std::string_view(table) == "app_snapshot") return SQLITE_DENY;
    return SQLITE_OK;
}
int installDenial(sqlite3* db, char**, const void*) {
    sqlite3_set_authorizer(db, denyInventoryReads, nullptr);
    return SQLITE_OK;
}
using ExtensionEntry = void (*)();

TEST_F(CollectorSnapshotTest, AnUnreadablePreviousInventoryIsReportedAndTakenAsNone) {
    installApps(3);
    savePrevious("2000-01-02", {"/gone/Old.app"});
    const auto entry = reinterpret_cast<ExtensionEntry>(installDenial);
    ASSERT_EQ(sqlite3_auto_extension(entry), SQLITE_OK);
    rig.collector();
    sqlite3_cancel_auto_extension(entry);

    runOneTick();

    const auto errors = log.starting("[ERROR] Previous software snapshot unreadable: ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(contains(errors[0], "prohibited")) << errors[0];
    expectBaseline(3);
}

TEST_F(CollectorSnapshotTest, AFailedSaveIsRetriedOnTheFirstTickMoreThanAnHourLater) {
    installApps(2);
    {
        Store before(rig.options.databasePath, rig.clock, rig.folders);
        before.db().exec(
            "CREATE TRIGGER full BEFORE INSERT ON app_snapshot BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    rig.options.interval = 600;
    std::vector<std::size_t> failuresBefore;
    rig.processes.onRead = [&](int) { failuresBefore.push_back(log.starting("[ERROR] Software snapshot failed: ").size()); };

    rig.runTicks(9);

    // Ticks 1 to 7 lie within 3,600 s of the first attempt; tick 8 is 4,200 s
    // after it. Tick 9, the one stopped, lies within 3,600 s of tick 8's.
    ASSERT_EQ(failuresBefore.size(), 10u);
    EXPECT_EQ(failuresBefore[8], 1u);
    EXPECT_EQ(failuresBefore[9], 2u);
    EXPECT_EQ(log.starting("[ERROR] Software snapshot failed: ").size(), 2u);
    EXPECT_TRUE(contains(log.starting("[ERROR] Software snapshot failed: ")[0], "disk is full"));
    EXPECT_FALSE(rig.meta("snapshot_day"));
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 9);
}

// A stop asked while a tick runs is not held up by the day's inventory:
// that tick takes none, and the next run takes it.
TEST_F(CollectorSnapshotTest, AStopAskedDuringATickLeavesTheInventoryForTheNextRun) {
    installApps(2);
    rig.runTicks(1);
    EXPECT_TRUE(log.starting("[INFO] Software snapshot").empty());
    EXPECT_FALSE(rig.meta("snapshot_day"));
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 1) << "the tick itself was written";

    rig.made.reset();
    rig.processes.reads = 0;
    runOneTick();
    expectBaseline(2);
}

// The memory of an inventory is handed back to the system once it is saved.
TEST_F(CollectorSnapshotTest, TheMemoryOfAnInventoryIsGivenBack) {
    installApps(2);
    runOneTick();
    expectBaseline(2);
    EXPECT_EQ(rig.heap.returns.load(), 1);
}

// Four launch agents whose names hold a line feed or an escape, and the same
// characters written out: four rows each day, and no change made up from
// their names; a removal of one is a removal.
class CollectorLookAlikeTest : public CollectorSnapshotTest {
protected:
    static constexpr const char* labels[] = {"x\ny", "x\\ny", "e\x1b" "z", "e\\x1bz"};

    void installAgents(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            test::writeFile(rig.folders.userLaunchAgents() / (std::string(labels[i]) + ".plist"),
                            "<plist version=\"1.0\"><dict><key>Label</key><string>" + std::string(labels[i]) +
                                "</string><key>Program</key><string>/opt/agent" + std::to_string(i) +
                                "</string></dict></plist>");
        }
    }
    void nextDay() {
        rig.made.reset();
        rig.processes.reads = 0;
        rig.clock.fake.advance(24 * 3600);
    }
};

TEST_F(CollectorLookAlikeTest, LookAlikeNamesStayApartAndMakeNoChanges) {
    installAgents(4);
    runOneTick();
    expectBaseline(4);

    nextDay();
    runOneTick();
    EXPECT_EQ(log.starting("[INFO] Software snapshot: 4 items, 0 changes").size(), 1u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change"), 0);

    nextDay();
    std::filesystem::remove(rig.folders.userLaunchAgents() / "x\ny.plist");
    runOneTick();
    EXPECT_EQ(log.starting("[INFO] Software snapshot: 3 items, 1 changes").size(), 1u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change WHERE kind = 'removed' AND name = 'x\\ny'"), 1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change"), 1);
}

// Yesterday's inventory as the earlier version stored it, each pair merged
// into one row by its escape: today's, in the new form, reports no change.
TEST_F(CollectorLookAlikeTest, AnInventoryOfTheEarlierFormMakesNoChange) {
    installAgents(4);
    {
        Store before(rig.options.databasePath, rig.clock, rig.folders);
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string label = control_text::escaped(labels[i]);
            before.db().exec(fmt::format(
                "INSERT OR REPLACE INTO app_snapshot (day, path, bundle_id, name, version, mtime, source) "
                "VALUES ('2000-01-01', '{}', '{}', '{}', '/opt/agent{}', 0, 'launchagent')",
                (rig.folders.userLaunchAgents() / (label + ".plist")).string(), label, label, i));
        }
    }
    ASSERT_EQ(rig.count("SELECT count(*) FROM app_snapshot"), 2);
    runOneTick();
    EXPECT_EQ(log.starting("[INFO] Software snapshot: 4 items, 0 changes").size(), 1u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change"), 0);

    nextDay();
    runOneTick();
    EXPECT_EQ(log.starting("[INFO] Software snapshot: 4 items, 0 changes").size(), 2u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change"), 0);
}

// Items of a day the earlier version stored that are gone today: the
// earlier form cannot tell a control from the same characters written out,
// so the change row holds each text exactly as that day's row did.
TEST_F(CollectorLookAlikeTest, AnItemRemovedAcrossTheUpgradeKeepsTheEarlierDaysText) {
    const std::string gone[] = {"gone\\tab", "back\\\\slash", "u\\u202e", "x\\x1b"};
    installAgents(0);
    test::writeFile(rig.folders.userLaunchAgents() / "kept.plist",
                    "<plist version=\"1.0\"><dict><key>Label</key><string>kept</string><key>Program</key>"
                    "<string>/opt/kept</string></dict></plist>");
    {
        Store before(rig.options.databasePath, rig.clock, rig.folders);
        for (const std::string& label : gone) {
            before.db().exec(fmt::format(
                "INSERT INTO app_snapshot (day, path, bundle_id, name, version, mtime, source) "
                "VALUES ('2000-01-01', '{}', '{}', '{}', '1\\t2', 0, 'launchagent')",
                (rig.folders.userLaunchAgents() / (label + ".plist")).string(), label, label));
        }
        before.db().exec(fmt::format(
            "INSERT INTO app_snapshot (day, path, bundle_id, name, version, mtime, source) "
            "VALUES ('2000-01-01', '{}', 'kept', 'kept', NULL, 0, 'launchagent')",
            (rig.folders.userLaunchAgents() / "kept.plist").string()));
    }
    runOneTick();
    EXPECT_EQ(rig.count("SELECT count(*) FROM app_change WHERE kind = 'removed'"), 4);
    for (const std::string& label : gone) {
        SCOPED_TRACE(label);
        const std::string path = (rig.folders.userLaunchAgents() / (label + ".plist")).string();
        EXPECT_EQ(rig.count(fmt::format("SELECT count(*) FROM app_change WHERE kind = 'removed' AND path = '{}' "
                                        "AND name = '{}' AND bundle_id = '{}' AND detail = '1\\t2'",
                                        path, label, label)),
                  1);
    }
}

}  // namespace
}  // namespace quarn
