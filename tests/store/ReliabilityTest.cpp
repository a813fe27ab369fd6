// The store with real files under real faults: a disk that fails mid-flush,
// two programs at once, a writer killed mid-flush, files that are not
// databases.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <latch>
#include <thread>

#include "kit/store/Store.h"
#include "store/FailingVfs.h"
#include "store/StoreTestSupport.h"

namespace quarn {
namespace {

using test::machineAt;
using test::MiB;
using test::TempDir;

constexpr int64_t T0 = 1'700'000'000;

// `count` processes starting at `firstPID`; every other one is big enough to keep.
std::vector<EnrichedProcess> processes(int32_t firstPID, int count) {
    std::vector<EnrichedProcess> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(test::process(firstPID + i, 1000, (i % 2 == 0 ? 64 : 1) * MiB));
    }
    return list;
}

std::string integrity(Database& db) {
    std::string result;
    db.query("PRAGMA integrity_check", {}, [&](const Row& row) { result += row.text(0); });
    return result;
}

// Every machine row has exactly `perFlush` samples at its time, and no
// sample lacks its machine row: only whole flushes are stored.
void expectOnlyWholeFlushes(Database& db, int64_t perFlush) {
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM machine m WHERE (SELECT count(*) FROM sample s WHERE s.ts = m.ts) != ?1",
                           {SQLValue::integer(perFlush)}),
              0);
    EXPECT_EQ(db.scalarInt("SELECT count(*) FROM sample s WHERE NOT EXISTS (SELECT 1 FROM machine m WHERE m.ts = s.ts)"),
              0);
}

TEST(ReliabilityTest, FlushFailingAtAnyWriteLeavesNothingOfIt) {
    TempDir dir;
    test::FailingVfs vfs;
    Store store(dir / "quarn.sqlite");
    ASSERT_EQ(store.flush(T0, processes(1, 300), machineAt(T0), 32 * MiB, 1.0), 150);

    int allowed = 0;
    for (;; ++allowed) {
        SCOPED_TRACE("writes allowed: " + std::to_string(allowed));
        const int64_t ts = T0 + 60 * (allowed + 1);
        // New processes: instance rows, samples and index pages to write.
        const auto batch = processes(1000 * (allowed + 1), 300);
        vfs.failWritesAfter(allowed);
        bool flushed = true;
        try {
            store.flush(ts, batch, machineAt(ts), 32 * MiB, 1.0);
        } catch (const DBError&) {
            flushed = false;
        }
        const bool refused = vfs.refused() > 0;
        vfs.disarm();
        auto& db = store.db();
        const int64_t instances = db.scalarInt("SELECT count(*) FROM instance WHERE pid >= ?1 AND pid < ?2",
                                               {SQLValue::integer(int64_t{1000} * (allowed + 1)),
                                                SQLValue::integer(int64_t{1000} * (allowed + 1) + 300)})
                                      .value_or(-1);
        const int64_t samples = db.scalarInt("SELECT count(*) FROM sample WHERE ts = ?1", {SQLValue::integer(ts)}).value_or(-1);
        const int64_t machines = db.scalarInt("SELECT count(*) FROM machine WHERE ts = ?1", {SQLValue::integer(ts)}).value_or(-1);
        if (!flushed) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(instances, 0);
            EXPECT_EQ(samples, 0);
            EXPECT_EQ(machines, 0);
            continue;
        }
        EXPECT_FALSE(refused);
        EXPECT_EQ(instances, 300);
        EXPECT_EQ(samples, 150);
        EXPECT_EQ(machines, 1);
        break;
    }
    EXPECT_GT(allowed, 2);  // the flush needed several writes, each of which was made to fail

    // The same processes flush again once the disk recovers, under their own rows.
    const int64_t ts = T0 + 60 * 1000;
    EXPECT_EQ(store.flush(ts, processes(1000, 300), machineAt(ts), 32 * MiB, 1.0), 150);
    EXPECT_EQ(store.db().scalarInt("SELECT count(*) FROM sample s JOIN instance i ON i.id = s.instance_id "
                                   "WHERE s.ts = ?1 AND i.pid >= 1000 AND i.pid < 1300",
                                   {SQLValue::integer(ts)}),
              150);
    EXPECT_EQ(integrity(store.db()), "ok");
    expectOnlyWholeFlushes(store.db(), 150);
}

// The agent flushes and maintains while the app opens, reads and writes its
// notes and events on a connection of its own. The file exists already (the
// app made it before it installed the agent); both open it at once.
TEST(ReliabilityTest, AgentAndAppWorkOnTheSameFileAtOnce) {
    TempDir dir;
    const auto path = dir / "quarn.sqlite";
    { Store first(path); }
    constexpr int rounds = 60;
    constexpr int64_t keptPerFlush = 20;
    std::latch start(2);
    std::string agentError;
    std::string appError;

    std::thread agent([&] {
        try {
            start.arrive_and_wait();
            Store store(path);
            for (int i = 0; i < rounds; ++i) {
                const int64_t ts = T0 + 60 * i;
                store.flush(ts, processes(1, 40), machineAt(ts), 32 * MiB, 1.0);
                store.setMeta("agent_last_flush", std::to_string(ts));
                if (i % 10 == 0) store.maintain(ts);
            }
        } catch (const std::exception& error) {
            agentError = error.what();
        }
    });
    std::thread app([&] {
        try {
            start.arrive_and_wait();
            Store store(path);
            for (int i = 0; i < rounds; ++i) {
                store.saveNote(Note{"pid:" + std::to_string(i), "proc", "note", "manual", 0});
                store.insertEvent(T0 + i, "terminate", "proc");
                store.db().query("SELECT (SELECT count(*) FROM sample), (SELECT count(*) FROM machine)", {},
                                 [&](const Row& row) {
                                     // A reader sees ticks whole or not at all.
                                     if (row.integer(0) != row.integer(1) * keptPerFlush) {
                                         appError = "saw part of a flush";
                                     }
                                 });
            }
        } catch (const std::exception& error) {
            appError = error.what();
        }
    });
    agent.join();
    app.join();
    EXPECT_EQ(agentError, "");
    EXPECT_EQ(appError, "");

    auto db = Database::open(path);
    EXPECT_EQ(test::count(*db, "SELECT count(*) FROM machine"), rounds);
    EXPECT_EQ(test::count(*db, "SELECT count(*) FROM note"), rounds);
    EXPECT_EQ(test::count(*db, "SELECT count(*) FROM event"), rounds);
    EXPECT_EQ(integrity(*db), "ok");
}

// The agent and the app start together on a machine without a database:
// both create the same new file at the same moment. Switching the new file
// to the write-ahead log is refused at once ("database is locked") to the
// one that comes second; neither open may fail for it. Many rounds, so the
// two really meet on most of them.
TEST(ReliabilityTest, TwoProgramsCreatingTheSameNewFileBothOpen) {
    TempDir dir;
    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        const auto path = dir / ("quarn-" + std::to_string(round) + ".sqlite");
        std::latch start(2);
        std::string errors[2];
        const auto open = [&](std::string& error) {
            try {
                start.arrive_and_wait();
                Store store(path);
                store.setMeta("opened", "yes");
            } catch (const std::exception& failure) {
                error = failure.what();
            }
        };
        std::thread first(open, std::ref(errors[0]));
        std::thread second(open, std::ref(errors[1]));
        first.join();
        second.join();
        ASSERT_EQ(errors[0], "") << "round " << round;
        ASSERT_EQ(errors[1], "") << "round " << round;
        auto db = Database::open(path);
        std::string mode;
        db->query("PRAGMA journal_mode", {}, [&](const Row& row) { mode = row.text(0); });
        EXPECT_EQ(mode, "wal") << "round " << round;
    }
}

// A child process flushes in a loop and reports each finished flush on a
// pipe; it is killed with SIGKILL while busy with the next one.
TEST(ReliabilityTest, WriterKilledMidFlushLeavesOnlyWholeFlushes) {
    TempDir dir;
    const auto path = dir / "quarn.sqlite";
    constexpr int64_t keptPerFlush = 100;
    int64_t nextTS = T0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFDs[2];
        ASSERT_EQ(pipe(pipeFDs), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFDs[0]);
            try {
                Store store(path);
                for (int64_t ts = nextTS;; ts += 60) {
                    store.flush(ts, processes(1, 200), machineAt(ts), 32 * MiB, 1.0);
                    if (write(pipeFDs[1], "f", 1) != 1) _exit(2);
                }
            } catch (...) {
                _exit(3);
            }
        }
        close(pipeFDs[1]);
        // Let it finish a few flushes, more each round, then kill it mid-way.
        char byte = 0;
        for (int done = 0; done < 1 + round * 3; ++done) ASSERT_EQ(read(pipeFDs[0], &byte, 1), 1);
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        close(pipeFDs[0]);

        auto db = Database::open(path);
        EXPECT_EQ(integrity(*db), "ok");
        expectOnlyWholeFlushes(*db, keptPerFlush);
        EXPECT_GE(test::count(*db, "SELECT count(*) FROM machine"), 1 + round * 3);
        nextTS = test::count(*db, "SELECT max(ts) FROM machine") + 60;
    }
}

std::string readBytes(const std::filesystem::path& file) { return test::readFile(file); }

TEST(ReliabilityTest, FileThatIsNotADatabaseIsRefusedAndLeftAlone) {
    TempDir dir;
    const auto good = dir / "good.sqlite";
    {
        Store store(good);
        for (int i = 0; i < 30; ++i) store.flush(T0 + 60 * i, processes(1, 100), machineAt(T0 + 60 * i), 32 * MiB, 1.0);
    }
    const std::string database = readBytes(good);
    ASSERT_GT(database.size(), 16384u);

    struct Case {
        const char* name;
        std::string content;
    };
    std::string text;
    for (int i = 0; i < 200; ++i) text += "this is a plain text file, not a database\n";
    const std::vector<Case> cases = {
        {"plain text", text},
        {"header cut short", database.substr(0, 50)},
        {"header only", database.substr(0, 100)},
        {"first page only", database.substr(0, 4096)},
        {"half of the pages", database.substr(0, database.size() / 2 / 4096 * 4096)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".sqlite");
        test::writeFile(path, c.content);
        try {
            Store store(path);
            ADD_FAILURE() << "opened";
        } catch (const DBError& error) {
            EXPECT_TRUE(error.kind() == DBError::Kind::open || error.kind() == DBError::Kind::exec) << error.what();
        }
        EXPECT_EQ(readBytes(path), c.content);
    }
}

}  // namespace
}  // namespace quarn
