// The tick loop against a hostile world: its database deleted or replaced
// while it runs, a clock set back onto seconds already stored, another
// collector on the same database, and the honesty of its own figures (the
// CPU of the programs it runs, ticks on time, what a tick commits).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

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
        // While tick 2 samples: it looks again before it writes, so its rows
        // go into the new file.
        if (call == 2) fs::remove(file);
    };

    rig.runTicks(4);

    const std::string reopened = "[ERROR] The history database " + file.string() +
                                 " was deleted or replaced; opening the file at that path again";
    EXPECT_EQ(log.starting("[ERROR]"), std::vector<std::string>{reopened});
    EXPECT_EQ(integrity(rig.db()), "ok");
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts IN (" + std::to_string(firstTick + 60) + ", " +
                        std::to_string(firstTick + 120) + ", " + std::to_string(firstTick + 180) + ")"),
              3);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 3);
    EXPECT_EQ(rig.count("SELECT count(*) FROM sample s JOIN instance i ON i.id = s.instance_id"), 6);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_stop'"), 1);
    EXPECT_EQ(rig.meta("samples_last"), "2");
}

// A program that sets the database's time (touch, rsync -t, a backup tool)
// leaves its bytes as the collector wrote them: the collector goes on with
// its log, no tick is lost and nothing is logged.
TEST(CollectorRecoveryTest, ADatabaseWhoseTimeWasSetLosesNoTick) {
    CollectorRig rig;
    LogCapture log;
    const fs::path file = rig.options.databasePath;
    rig.processes.onRead = [&](int call) {
        // Tick 1 folds the log into the file (maintenance), tick 2 is in the
        // log alone; the file is touched while ticks 3 to 5 sample.
        if (call < 3) return;
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };

    rig.runTicks(5);

    EXPECT_EQ(log.starting("[ERROR]").size(), 0u);
    EXPECT_EQ(log.starting("[INFO] tick ").size(), 5u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 5);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_start'"), 1);
    EXPECT_EQ(integrity(rig.db()), "ok");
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
    // Ticks 2 (replaced while it sampled) and 3.
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 2);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine WHERE ts IN (" + std::to_string(firstTick + 60) + ", " +
                        std::to_string(firstTick + 120) + ")"),
              2);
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
        // The holder as the system's table of locks names it: this test's process.
        EXPECT_EQ(std::string(error.what()),
                  "another collector (pid " + std::to_string(::getpid()) + ") is using " +
                      rig.options.databasePath.string());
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

// The bytes of a database file written by a newer program (schema version 4).
std::string newerDatabase(const fs::path& folder) {
    const fs::path file = folder / "newer.sqlite";
    {
        auto db = Database::open(file);
        db->exec("PRAGMA journal_mode=DELETE");
        db->exec("CREATE TABLE machine (ts INTEGER PRIMARY KEY); PRAGMA user_version = 4");
    }
    std::string bytes = test::readFile(file);
    fs::remove(file);
    return bytes;
}

// A database replaced while the collector runs by something it cannot
// write ends the run as a failed start would: a clear error, the PID file
// gone, and not one more write to the file (no stop event either).
TEST(CollectorRecoveryTest, AFileItCannotWriteAnyMoreEndsTheRunAndIsLeftAsItIs) {
    struct Case {
        const char* name;
        bool inPlace;       // overwritten in place, else put in the file's place
        bool newerSchema;   // a newer program's database, else text that is none
        std::string logged; // the error line of the reopen
    };
    // The log is set aside under the file's name, "-wal.overwritten-" and a stamp.
    const std::string overwritten = " was overwritten by another program; its write-ahead log, which belongs to "
                                    "the content that is gone, was set aside as ";
    const std::string replaced = " was deleted or replaced; opening the file at that path again";
    const Case cases[] = {
        {"replaced by text", false, false, replaced},
        {"overwritten by text", true, false, overwritten},
        {"replaced by a newer database", false, true, replaced},
        {"overwritten by a newer database", true, true, overwritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectorRig rig;
        LogCapture log;
        const fs::path file = rig.options.databasePath;
        const fs::path pidFile = Paths::supportDirectory(rig.folders) / "agent.pid";
        const std::string bytes = c.newerSchema ? newerDatabase(rig.tmp.path())
                                                : "these are notes, not a database; " + std::string(4096, 'x');
        rig.processes.onRead = [&](int call) {
            if (call != 2) return;
            if (c.inPlace) {
                std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            } else {
                test::writeFile(rig.tmp / "restored", bytes);
                fs::rename(rig.tmp / "restored", file);
            }
        };

        EXPECT_THROW(rig.runTicks(5), Collector::CannotContinue);

        EXPECT_EQ(rig.processes.reads, 3);  // the warm-up and two ticks, then no more
        EXPECT_EQ(test::readFile(file), bytes);
        EXPECT_FALSE(fs::exists(pidFile));
        const auto errors = log.starting("[ERROR]");
        ASSERT_EQ(errors.size(), 1u);
        if (c.inPlace) {
            const std::string start = "[ERROR] The history database " + file.string() + c.logged + file.string() +
                                      "-wal.overwritten-";
            EXPECT_TRUE(errors[0].starts_with(start)) << errors[0];
            EXPECT_TRUE(errors[0].ends_with("; opening the file again without it")) << errors[0];
        } else {
            EXPECT_EQ(errors[0], "[ERROR] The history database " + file.string() + c.logged);
        }
        rig.made.reset();
        EXPECT_EQ(test::readFile(file), bytes);
        EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    }
}

// Another program raised the schema version in place: the file is its now.
TEST(CollectorRecoveryTest, ASchemaVersionRaisedInPlaceEndsTheRunWithoutAnotherWrite) {
    CollectorRig rig;
    const fs::path file = rig.options.databasePath;
    int64_t versionAfterRaise = 0;
    rig.processes.onRead = [&](int call) {
        if (call != 2) return;
        rig.db().exec("PRAGMA user_version = 4");
        versionAfterRaise = rig.count("PRAGMA data_version");
    };
    try {
        rig.runTicks(5);
        FAIL() << "the run went on";
    } catch (const Collector::CannotContinue& error) {
        EXPECT_EQ(std::string(error.what()), "Could not open the history database " + file.string() +
                                                 ": its schema version 4 is newer than this program's (3); "
                                                 "a newer Quarn wrote it");
    }
    // No other connection committed since: not even the tick's bookkeeping.
    EXPECT_EQ(rig.count("PRAGMA data_version"), versionAfterRaise);
    rig.made.reset();
    EXPECT_EQ(rig.count("PRAGMA user_version"), 4);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 1);
    EXPECT_EQ(rig.count("SELECT count(*) FROM event WHERE kind = 'agent_stop'"), 0);
}

// agent.pid belongs to the default database: the collector of any other
// file leaves it alone, and one that reaches the default file by another
// name keeps it.
TEST(CollectorRecoveryTest, OnlyTheDefaultDatabasesCollectorKeepsThePIDFile) {
    struct Case {
        const char* name;
        bool alias;  // a link to the default database instead of a file of its own
        bool keeps;
    };
    const Case cases[] = {{"another database", false, false}, {"the default one by another name", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectorRig rig;
        const fs::path pidFile = Paths::supportDirectory(rig.folders) / "agent.pid";
        if (c.alias) {
            { Store made(Paths::databaseURL(rig.folders), rig.clock, rig.folders); }
            fs::create_symlink(Paths::databaseURL(rig.folders), rig.tmp / "alias.sqlite");
        }
        rig.options.databasePath = rig.tmp / (c.alias ? "alias.sqlite" : "other.sqlite");
        test::writeFile(pidFile, "5151");  // the default database's collector
        std::optional<std::string> duringTick;
        rig.processes.onRead = [&](int call) {
            if (call == 1) duringTick = test::readFile(pidFile);
        };
        rig.runTicks(1);
        EXPECT_EQ(duringTick, c.keeps ? "4242" : "5151");
        EXPECT_EQ(fs::exists(pidFile), !c.keeps);
    }
}

// The data folder deleted with the database and agent.pid: the collector
// makes them again at its next tick, as a start would.
TEST(CollectorRecoveryTest, ADeletedDataFolderIsMadeAgainWithThePIDFile) {
    CollectorRig rig;
    LogCapture log;
    const fs::path pidFile = Paths::supportDirectory(rig.folders) / "agent.pid";
    std::optional<std::string> afterReopen;
    rig.processes.onRead = [&](int call) {
        if (call == 1) fs::remove_all(Paths::supportDirectory(rig.folders));
        if (call == 3) afterReopen = test::readFile(pidFile);
    };
    rig.runTicks(3);
    EXPECT_EQ(afterReopen, "4242");
    EXPECT_EQ(log.starting("[ERROR] The history database ").size(), 1u);
    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 3);
    EXPECT_EQ(integrity(rig.db()), "ok");
}

}  // namespace
}  // namespace quarn
