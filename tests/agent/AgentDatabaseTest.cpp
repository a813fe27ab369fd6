// The real agent against a database file that others touch: reached by
// other names, overwritten in place, its time set, its log deleted, replaced by text,
// its folder deleted under it, drafts and links left beside it. Each test
// starts its own agents in a temporary home and signals only them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "agent/AgentProcess.h"
#include "kit/collector/Collector.h"
#include "kit/store/Database.h"
#include "kit/support/Paths.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;
using test::AgentProcess;
using test::eventually;

// A read of the agent's database from a connection of the test's own;
// absent while it cannot be read.
std::optional<int64_t> scalar(const fsys::path& database, const std::string& sql) {
    if (!fsys::exists(database)) return std::nullopt;
    try {
        return Database::open(database, true)->scalarInt(sql);
    } catch (const DBError&) {
        return std::nullopt;
    }
}

int64_t ticks(const fsys::path& database) { return scalar(database, "SELECT count(*) FROM machine").value_or(0); }

std::string logText(const AgentProcess& agent) { return test::readFile(Paths::agentLogURL(agent.folders())); }

bool logged(const AgentProcess& agent, const std::string& part) {
    return logText(agent).find(part) != std::string::npos;
}

std::string integrity(const fsys::path& database) {
    std::string result;
    Database::open(database, true)->query("PRAGMA integrity_check", {}, [&](const Row& row) { result += row.text(0); });
    return result;
}

void expectStoppedCleanly(AgentProcess& agent) {
    agent.send(SIGTERM);
    const auto exit = agent.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 0);
}

// One collector per file: a second agent reaching the same file by a link
// or another name is refused, and leaves the first one's PID file alone.
TEST(AgentDatabaseTest, ASecondAgentReachingTheFileByAnotherNameIsRefused) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    AgentProcess first(tmp.path(), {"run", "--interval", "86400"});
    ASSERT_TRUE(eventually([&] { return ticks(database) > 0; }));
    fsys::create_symlink(database, tmp / "alias.sqlite");
    fsys::create_hard_link(database, tmp / "linked.sqlite");

    for (const char* name : {"alias.sqlite", "linked.sqlite"}) {
        SCOPED_TRACE(name);
        const fsys::path other = tmp / name;
        test::TempDir home;
        AgentProcess second(home.path(), {"run", "--db", other.string()});
        const auto exit = second.waitForExit();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->status, 1);
        EXPECT_EQ(second.standardError(), "[quarn] Collector failed to start: another collector (pid " +
                                              std::to_string(first.pid()) + ") is using " + other.string() + "\n");
        // Nothing is made beside either name, and nothing is left.
        EXPECT_FALSE(fsys::exists(other.string() + ".lock"));
    }
    EXPECT_EQ(Collector::runningPID(first.folders()), first.pid());
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM event WHERE kind = 'agent_start'"), 1);
    expectStoppedCleanly(first);
    EXPECT_EQ(integrity(database), "ok");
}

// The data folder deleted under a running agent, and a second agent started
// meanwhile: the second makes a new database and holds its lock, the first
// finds the new file taken at its next tick and stops.
TEST(AgentDatabaseTest, AFolderDeletedUnderTheAgentNeverGetsTwoWriters) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    AgentProcess first(tmp.path(), {"run", "--interval", "5"});
    ASSERT_TRUE(eventually([&] { return ticks(database) > 0; }));
    // The running agent may add a file while the folder is being emptied
    // (its log, the database's log); emptying is tried again until it holds.
    ASSERT_TRUE(eventually([&] {
        std::error_code error;
        fsys::remove_all(database.parent_path(), error);
        return !error && !fsys::exists(database.parent_path());
    }));

    AgentProcess second(tmp.path(), {"run", "--interval", "5"});
    ASSERT_TRUE(eventually([&] { return ticks(database) > 0; }));
    const auto exit = first.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->status, 1);
    EXPECT_TRUE(logged(first, "[ERROR] Collector stopped: another collector (pid " + std::to_string(second.pid()) +
                                  ") is using " + database.string()));
    EXPECT_TRUE(second.running());
    EXPECT_EQ(test::readFile(Paths::supportDirectory(second.folders()) / "agent.pid"), std::to_string(second.pid()));
    expectStoppedCleanly(second);
    EXPECT_EQ(integrity(database), "ok");
}

// A backup copied over the database in place (same file, new bytes): the
// agent notices at its next tick and goes on with the restored content,
// which its old log never reaches.
TEST(AgentDatabaseTest, ABackupCopiedOverTheDatabaseIsTakenWhole) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    const fsys::path backup = tmp / "backup.sqlite";
    AgentProcess agent(tmp.path(), {"run", "--interval", "5"});
    ASSERT_TRUE(eventually([&] { return ticks(database) >= 1; }));
    Database::open(database, true)->exec("VACUUM INTO '" + backup.string() + "'");
    const int64_t backedUp = scalar(backup, "SELECT count(*) FROM machine").value_or(-1);
    // A tick the backup does not hold, in the agent's log.
    ASSERT_TRUE(eventually([&] { return ticks(database) >= backedUp + 1; }, 30));
    const auto file = fs::fileState(database)->identity;

    { std::ofstream(database, std::ios::binary | std::ios::trunc) << test::readFile(backup); }
    ASSERT_EQ(fs::fileState(database)->identity, file);  // the same file, as cp leaves it
    ASSERT_TRUE(eventually([&] { return logged(agent, "was overwritten by another program"); }, 30));
    // The line comes once the agent has set the old log aside; a reader
    // that opened before may still have read through it, into content it
    // never belonged to.
    ASSERT_TRUE(eventually([&] {
        try {
            return ticks(database) >= backedUp + 1;
        } catch (const DBError&) {
            return false;
        }
    }, 30));
    expectStoppedCleanly(agent);

    EXPECT_EQ(integrity(database), "ok");
    // The restored rows and the ticks after the restore; none of the old log's.
    const int64_t after = ticks(database);
    EXPECT_GE(after, backedUp + 1);
    EXPECT_LE(after, backedUp + 2);
    EXPECT_EQ(logText(agent).find("Sampling failed"), std::string::npos);
}

// `touch` on the database (a backup tool, `rsync -t`): its bytes are the
// agent's own, so the agent goes on with its log and every tick it
// committed before stays.
TEST(AgentDatabaseTest, ATouchedDatabaseKeepsEveryTick) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    AgentProcess agent(tmp.path(), {"run", "--interval", "5"});
    // The first tick's maintenance folds the log into the file; the second is in the log.
    ASSERT_TRUE(eventually([&] { return ticks(database) >= 2; }, 30));
    const int64_t last = scalar(database, "SELECT max(ts) FROM machine").value_or(0);
    const int64_t before = ticks(database);
    const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(::utimensat(AT_FDCWD, database.c_str(), times, 0), 0);

    ASSERT_TRUE(eventually([&] { return ticks(database) >= before + 2; }, 30));
    expectStoppedCleanly(agent);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM machine WHERE ts <= " + std::to_string(last)), before);
    EXPECT_FALSE(logged(agent, "[ERROR]"));
    EXPECT_EQ(integrity(database), "ok");
}

// The write-ahead log deleted while the agent runs: readers would fail
// until the agent stopped; it notices at its next tick, keeps what the log
// held and starts a fresh one.
TEST(AgentDatabaseTest, ADeletedLogIsNoticedAndReadersReadAgain) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    AgentProcess agent(tmp.path(), {"run", "--interval", "5"});
    ASSERT_TRUE(eventually([&] { return ticks(database) >= 2; }, 30));
    const int64_t before = ticks(database);
    ASSERT_TRUE(fsys::remove(database.string() + "-wal"));

    ASSERT_TRUE(eventually([&] { return logged(agent, "The write-ahead log of the history database"); }, 30));
    ASSERT_TRUE(eventually([&] { return ticks(database) > before; }, 30));
    EXPECT_EQ(integrity(database), "ok");
    expectStoppedCleanly(agent);
    EXPECT_GT(ticks(database), before);
}

// Replaced by something it cannot write, the agent ends as a failed start
// does: status 1, a clear line, the PID file gone and the file untouched.
TEST(AgentDatabaseTest, ADatabaseOverwrittenByTextEndsTheAgentAndIsLeftAsItIs) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    AgentProcess agent(tmp.path(), {"run", "--interval", "5"});
    // Past the first tick's maintenance, whose fold writes the file.
    ASSERT_TRUE(eventually([&] { return ticks(database) >= 2; }, 30));
    const std::string text = "these are notes, not a database; " + std::string(4096, 'x');
    { std::ofstream(database, std::ios::binary | std::ios::trunc) << text; }

    const auto exit = agent.waitForExit();
    ASSERT_TRUE(exit) << logText(agent);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 1);
    EXPECT_NE(agent.standardError().find("[quarn] Collector stopped: Could not open the history database " +
                                         database.string() + ": file is not a database"),
              std::string::npos)
        << agent.standardError();
    EXPECT_EQ(test::readFile(database), text);
    EXPECT_FALSE(fsys::exists(database.string() + "-wal"));
    EXPECT_FALSE(fsys::exists(Paths::supportDirectory(agent.folders()) / "agent.pid"));
}

// What a start finds beside the database: drafts a killed start left (gone
// unless someone still makes them), and a link where an older agent kept
// its lock file (never followed, never written).
TEST(AgentDatabaseTest, AStartRemovesStaleDraftsAndWritesNothingBesideTheDatabase) {
    test::TempDir tmp;
    const fsys::path database = Paths::databaseURL(Folders::under(tmp.path()));
    const fsys::path folder = database.parent_path();
    fsys::create_directories(folder);
    test::writeFile(folder / "quarn.sqlite.new-123", "a draft of a killed start");
    test::writeFile(folder / "quarn.sqlite.new-123-journal", "its journal");
    const FileLock beingMade = FileLock::create(folder / "quarn.sqlite.new-456");
    test::writeFile(tmp / "victim", "keep me");
    fsys::create_symlink(tmp / "victim", database.string() + ".lock");

    AgentProcess agent(tmp.path(), {"run", "--interval", "86400"});
    ASSERT_TRUE(eventually([&] { return ticks(database) > 0; }));
    EXPECT_FALSE(fsys::exists(folder / "quarn.sqlite.new-123"));
    EXPECT_FALSE(fsys::exists(folder / "quarn.sqlite.new-123-journal"));
    EXPECT_TRUE(fsys::exists(folder / "quarn.sqlite.new-456"));
    EXPECT_EQ(test::readFile(tmp / "victim"), "keep me");
    EXPECT_TRUE(fsys::is_symlink(database.string() + ".lock"));
    expectStoppedCleanly(agent);
    EXPECT_EQ(test::readFile(tmp / "victim"), "keep me");
}

}  // namespace
}  // namespace quarn
