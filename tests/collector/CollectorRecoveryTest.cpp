// The tick loop against a hostile world: its database deleted or replaced
// while it runs, a clock set back onto seconds already stored, another
// collector on the same database, and the honesty of its own figures (the
// CPU of the programs it runs, ticks on time, what a tick commits).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include <fmt/format.h>

#include "collector/CollectorRig.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::CollectorRig;
using test::LogCapture;
using test::startWall;

constexpr int64_t firstTick = static_cast<int64_t>(startWall) + 2;  // after the warm-up

std::string integrity(Database& db) {
    std::string result;
    db.query("PRAGMA integrity_check", {}, [&](const Row& row) { result += row.text(0); });
    return result;
}

TEST(CollectorRecoveryTest, ADeletedDatabaseIsNoticedAtTheNextTickAndMadeAgain) {
    CollectorRig rig;
    LogCapture log;
    const fs::path file = rig.options.databasePath;
    rig.processes.onRead = [&](int call) {
        if (call == 2) fs::remove(file);  // tick 2 still writes into the deleted file
    };

    rig.runTicks(4);

    const std::string reopened = "[ERROR] The history database " + file.string() +
                                 " was deleted or replaced; opening the file at that path again";
    EXPECT_EQ(log.starting("[ERROR]"), std::vector<std::string>{reopened});
    EXPECT_EQ(integrity(rig.db()), "ok");
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts IN (" + std::to_string(firstTick + 120) + ", " +
                        std::to_string(firstTick + 180) + ")"),
              2);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 2);
    EXPECT_EQ(rig.count("SELECT count(*) FROM sample s JOIN instance i ON i.id = s.instance_id"), 4);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_stop'"), 1);
    EXPECT_EQ(rig.meta("samples_last"), "2");
}

TEST(CollectorRecoveryTest, AReplacedDatabaseIsWrittenFromTheNextTickOn) {
    CollectorRig rig;
    LogCapture log;
    const fs::path file = rig.options.databasePath;
    rig.processes.onRead = [&](int call) {
        if (call != 2) return;
        {
            Store restored(rig.tmp / "restored.sqlite", rig.clock, rig.folders);
            restored.setMeta("restored", "yes");
        }
        fs::rename(rig.tmp / "restored.sqlite", file);
        std::error_code ignored;
        fs::remove(rig.tmp / "restored.sqlite-wal", ignored);
        fs::remove(rig.tmp / "restored.sqlite-shm", ignored);
    };

    rig.runTicks(3);

    EXPECT_EQ(log.starting("[ERROR] The history database ").size(), 1u);
    EXPECT_EQ(rig.meta("restored"), "yes");
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts = " + std::to_string(firstTick + 120)), 1);
    EXPECT_EQ(integrity(rig.db()), "ok");
}

// The clock set back by one interval brings the next tick onto the second
// of the previous one; that tick is passed over, the earlier rows stay.
TEST(CollectorRecoveryTest, ATickOnASecondAlreadyStoredIsNotWritten) {
    CollectorRig rig;
    LogCapture log;
    rig.processes.onRead = [&](int call) {
        // During tick 1, so tick 2 is stamped with tick 1's second.
        if (call == 1) rig.clock.fake.setWall(rig.clock.now() - 60);
        // What tick 2 would have overwritten tick 1's rows with.
        if (call == 2) {
            rig.processes.table.update(100, [](FakeProcess& p) { p.usage->footprint = 900 * test::MiB; });
            rig.machine.installed = 4096 * test::MiB;
        }
    };

    rig.runTicks(3);

    EXPECT_EQ(log.starting("[WARN]"),
              std::vector<std::string>{"[WARN] Tick at " + std::to_string(firstTick) +
                                       " not written: the history already holds that second (the clock was set back)"});
    EXPECT_EQ(log.starting("[ERROR]").size(), 0u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 2);
    EXPECT_EQ(rig.count("SELECT mem_total FROM machine WHERE ts = " + std::to_string(firstTick)), 8192 * test::MiB);
    EXPECT_EQ(rig.count("SELECT footprint FROM sample s JOIN instance i ON i.id = s.instance_id "
                        "WHERE i.pid = 100 AND s.ts = " + std::to_string(firstTick)),
              300 * test::MiB);
    EXPECT_EQ(rig.count("SELECT footprint FROM sample s JOIN instance i ON i.id = s.instance_id "
                        "WHERE i.pid = 100 AND s.ts = " + std::to_string(firstTick + 60)),
              900 * test::MiB);
    EXPECT_EQ(log.starting("[INFO] tick ").size(), 2u);
}

TEST(CollectorRecoveryTest, TheTickCPUIncludesTheProgramsItRan) {
    CollectorRig rig;
    rig.processes.onRead = [&](int call) {
        if (call == 0) return;
        rig.clock.fake.spendCPU(0.010);
        rig.clock.fake.spendChildCPU(0.025);  // ps, top and launchctl ended and were waited for
    };
    rig.runTicks(3);
    EXPECT_EQ(rig.meta("tick_cpu_ms"), "35.0");
    EXPECT_EQ(rig.meta("tick_cpu_ms_median"), "35.0");
}

// The last step of the wait sleeps only what is left, so ticks keep their
// interval exactly instead of drifting by up to half a second each.
TEST(CollectorRecoveryTest, TheWaitEndsOnTime) {
    struct Case {
        const char* name;
        double tickSeconds;
        bool fromEnd;  // the gap is measured from the end of the previous tick
        double gap;
    };
    const Case cases[] = {
        {"a tick of 3.2 s", 3.2, false, 60},
        {"a tick of 0.3 s", 0.3, false, 60},
        {"a tick of 70.3 s waits one second", 70.3, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectorRig rig;
        std::vector<double> starts;
        std::vector<double> ends;
        double longestSleep = 0;
        double previous = rig.clock.fake.totalSlept();
        rig.clock.afterSleep = [&] {
            longestSleep = std::max(longestSleep, rig.clock.fake.totalSlept() - previous);
            previous = rig.clock.fake.totalSlept();
        };
        rig.processes.onRead = [&](int call) {
            starts.push_back(rig.clock.uptimeSeconds());
            if (call > 0) rig.clock.fake.advance(c.tickSeconds);
            ends.push_back(rig.clock.uptimeSeconds());
        };
        rig.runTicks(4);
        ASSERT_EQ(starts.size(), 5u);
        for (std::size_t i = 2; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i] - (c.fromEnd ? ends[i - 1] : starts[i - 1]), c.gap, 1e-6) << "tick " << i;
        }
        // Still in steps that notice a stop within half a second.
        EXPECT_LE(longestSleep, std::max(Collector::waitStep, Collector::warmUpSeconds));
    }
}

// Each tick commits its samples in one transaction and its bookkeeping (the
// meta keys) in one more, instead of one commit per key.
TEST(CollectorRecoveryTest, ATickCommitsTwoTransactions) {
    CollectorRig rig;
    int commits = 0;
    std::vector<int> perTick;
    sqlite3_commit_hook(
        rig.collector().store().db().handle(),
        [](void* count) {
            ++*static_cast<int*>(count);
            return 0;
        },
        &commits);
    rig.processes.onRead = [&](int call) {
        // At the read of tick n + 1, the commits since the read of tick n.
        if (call >= 3) perTick.push_back(commits);
        commits = 0;
    };
    rig.runTicks(5);
    // Ticks 2 to 4 (tick 1 also maintains and takes the inventory).
    EXPECT_EQ(perTick, (std::vector<int>{2, 2, 2}));
    for (const char* key : {"tick_ms_sample", "tick_ms_flush", "agent_last_flush", "tick_ms_avg", "samples_last",
                            "tick_ms_median", "tick_cpu_ms_median"}) {
        EXPECT_TRUE(rig.meta(key)) << key;
    }
}

TEST(CollectorRecoveryTest, ASecondCollectorOnTheSameDatabaseIsRefused) {
    CollectorRig rig;
    rig.collector();
    FakeIdentity other{501, 501, 5151};
    Collector::Environment environment = rig.environment();
    environment.identity = &other;
    try {
        Collector second(rig.options, environment);
        FAIL() << "two collectors on one database";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "another collector (pid 4242) is using " + rig.options.databasePath.string());
    }
    // Once the first is gone, the database is free again.
    rig.made.reset();
    EXPECT_NO_THROW(Collector(rig.options, environment));
}

TEST(CollectorRecoveryTest, APIDFileRewrittenByAnotherCollectorIsLeftToIt) {
    CollectorRig rig;
    const fs::path pidFile = Paths::supportDirectory(rig.folders) / "agent.pid";
    rig.processes.onRead = [&](int call) {
        if (call == 1) test::writeFile(pidFile, "5151");
    };
    rig.runTicks(1);
    EXPECT_EQ(test::readFile(pidFile), "5151");
}

}  // namespace
}  // namespace quarn
