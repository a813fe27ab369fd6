// The real agent program: how it starts, stops and fails, and that killing
// it at any moment never costs the database anything. Each test starts its
// own agents and signals only them.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "agent/AgentProcess.h"
#include "kit/collector/Collector.h"
#include "kit/store/Database.h"
#include "kit/support/Paths.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using test::AgentProcess;
using test::eventually;

// A read of the agent's database from a connection of the test's own;
// absent while the file or its tables are not there yet.
std::optional<int64_t> scalar(const fs::path& database, const std::string& sql) {
    if (!fs::exists(database)) return std::nullopt;
    try {
        return Database::open(database, true)->scalarInt(sql);
    } catch (const DBError&) {
        return std::nullopt;
    }
}

bool has(const fs::path& database, const std::string& sql) { return scalar(database, sql).value_or(0) > 0; }

std::vector<std::string> logLines(const Folders& folders) {
    return test::logMessages(test::readFile(Paths::agentLogURL(folders)));
}

// Index of the first line that starts with `prefix`; -1 when none does.
int lineIndex(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

void expectCleanStop(AgentProcess& agent, const fs::path& database) {
    const auto exit = agent.waitForExit();
    ASSERT_TRUE(exit) << "the agent did not stop";
    EXPECT_TRUE(exit->exited) << "ended by signal " << exit->signal;
    EXPECT_EQ(exit->status, 0);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM event WHERE kind = 'agent_stop'"), 1);
    EXPECT_FALSE(fs::exists(Paths::supportDirectory(agent.folders()) / "agent.pid"));
    const auto lines = logLines(agent.folders());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[INFO] Collector stopped");
}

// The bytes of a database file written by a newer program (schema version 4).
std::string newerDatabase() {
    test::TempDir tmp;
    const fs::path file = tmp / "newer.sqlite";
    {
        auto db = Database::open(file);
        db->exec("PRAGMA journal_mode=DELETE");
        db->exec("CREATE TABLE machine (ts INTEGER PRIMARY KEY); PRAGMA user_version = 4");
    }
    return test::readFile(file);
}

TEST(AgentStartTest, ADatabaseThatCannotBeOpenedEndsWithStatusOne) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // absent: the database's folder does not exist
        std::string reason;                  // what the error line says after the file
    };
    const Case cases[] = {
        {"folder missing", std::nullopt, "(no such file or directory)"},
        {"not a database", std::string("these are notes, not a database; ") + std::string(4096, 'x'),
         ": file is not a database"},
        {"newer schema", newerDatabase(), ": its schema version 4 is newer than this program's (3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir tmp;
        const fs::path database = c.content ? tmp / "notes.sqlite" : tmp / "missing" / "quarn.sqlite";
        if (c.content) test::writeFile(database, *c.content);

        AgentProcess agent(tmp.path(), {"run", "--db", database.string()});
        const auto exit = agent.waitForExit();

        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->status, 1);
        EXPECT_EQ(agent.standardError().rfind("[quarn] Collector failed to start: Could not open the history database " +
                                                  database.string() + ": ", 0),
                  0u)
            << agent.standardError();
        EXPECT_NE(agent.standardError().find(c.reason), std::string::npos) << agent.standardError();
        EXPECT_EQ(agent.standardError().find("filesystem error"), std::string::npos) << agent.standardError();
        EXPECT_FALSE(fs::exists(Paths::supportDirectory(agent.folders()) / "agent.pid"));
        if (c.content) {
            EXPECT_EQ(test::readFile(database), *c.content);
            EXPECT_FALSE(fs::exists(database.string() + "-wal"));
            EXPECT_FALSE(fs::exists(database.string() + "-shm"));
        } else {
            EXPECT_FALSE(fs::exists(database.parent_path()));
        }
    }
}

TEST(AgentStopTest, SIGTERMDuringATickLetsTheTickFinish) {
    test::TempDir tmp;
    const fs::path database = tmp / "quarn.sqlite";
    // Verbose: the tick's first line tells that it has begun.
    AgentProcess agent(tmp.path(), {"run", "--interval", "5", "--db", database.string()},
                       AgentProcess::StopSignals::defaults, {"QUARN_VERBOSE=1"});
    ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM event WHERE kind = 'agent_start'"); }));

    // Holding the write lock holds the first tick at its first write, so the
    // signal sent once the tick has begun is sure to arrive while it runs:
    // the tick waits up to 5 s for the lock, which is let go only once the
    // signal has been logged.
    {
        auto lock = Database::open(database);
        lock->exec("BEGIN IMMEDIATE");
        ASSERT_TRUE(eventually([&] { return lineIndex(logLines(agent.folders()), "[DEBUG] Tick at ") >= 0; }));
        agent.send(SIGTERM);
        ASSERT_TRUE(eventually([&] {
            return test::readFile(Paths::agentLogURL(agent.folders())).find("Received signal 15") != std::string::npos;
        }));
        lock->exec("COMMIT");
    }

    expectCleanStop(agent, database);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM machine"), 1);
    const auto lines = logLines(agent.folders());
    const int received = lineIndex(lines, "[INFO] Received signal 15, shutting down");
    const int tick = lineIndex(lines, "[INFO] tick ");
    ASSERT_GE(received, 0);
    ASSERT_GE(tick, 0);
    EXPECT_LT(received, tick);
    EXPECT_EQ(lineIndex(lines, "[ERROR]"), -1);
}

TEST(AgentStopTest, AStopSentBeforeStartUpIsKept) {
    test::TempDir tmp;
    const fs::path database = tmp / "quarn.sqlite";
    AgentProcess agent(tmp.path(), {"run", "--db", database.string()}, AgentProcess::StopSignals::blocked);
    agent.send(SIGTERM);

    expectCleanStop(agent, database);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM machine"), 0);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM event WHERE kind = 'agent_start'"), 1);
    const auto lines = logLines(agent.folders());
    EXPECT_GE(lineIndex(lines, "[INFO] Received signal 15, shutting down"), 0);
    const int started = lineIndex(lines, "[INFO] Collector started pid=");
    ASSERT_GE(started, 0);
    EXPECT_EQ(lines[started], "[INFO] Collector started pid=" + std::to_string(agent.pid()) +
                                  " interval=60s db=" + database.string());
}

TEST(AgentStopTest, HangUpIsIgnoredAndInterruptStops) {
    test::TempDir tmp;
    const fs::path database = tmp / "quarn.sqlite";
    AgentProcess agent(tmp.path(), {"run", "--interval", "86400", "--db", database.string()});
    ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM event WHERE kind = 'agent_start'"); }));
    agent.send(SIGHUP);
    ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM machine"); }));
    EXPECT_TRUE(agent.running());
    agent.send(SIGINT);

    expectCleanStop(agent, database);
    const auto lines = logLines(agent.folders());
    EXPECT_GE(lineIndex(lines, "[INFO] Received signal 2, shutting down"), 0);
    EXPECT_EQ(lineIndex(lines, "[INFO] Received signal 1,"), -1);
    EXPECT_GE(lineIndex(lines, "[INFO] Collector started pid=" + std::to_string(agent.pid()) + " interval=86400s"), 0);
}

TEST(AgentStopTest, StopsAlsoWhenStartedWithStopSignalsIgnored) {
    // A shell starts background programs with SIGINT ignored. The agent keeps
    // both stop signals blocked from its first instruction, and a blocked
    // signal is kept pending whatever its disposition, so it still stops.
    for (int signal : {SIGINT, SIGTERM}) {
        test::TempDir tmp;
        const fs::path database = tmp / "quarn.sqlite";
        AgentProcess agent(tmp.path(), {"run", "--interval", "86400", "--db", database.string()},
                           AgentProcess::StopSignals::ignored);
        ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM machine"); }));
        agent.send(signal);
        expectCleanStop(agent, database);
        EXPECT_GE(lineIndex(logLines(agent.folders()), "[INFO] Received signal " + std::to_string(signal) + ", shutting down"), 0);
    }
}

// What must survive every kill: the ticks and events stored before it.
struct Stored {
    std::set<int64_t> ticks;
    int64_t events = 0;
};

Stored checkWhole(const fs::path& database) {
    Stored stored;
    if (!fs::exists(database)) return stored;
    auto db = Database::open(database);
    std::string integrity;
    db->query("PRAGMA integrity_check", {}, [&](const Row& row) { integrity += row.text(0); });
    EXPECT_EQ(integrity, "ok");
    // A tick is written in one transaction, its machine row last: no sample
    // without its machine row and its instance. (A tick may keep no samples
    // at all when no process is large or busy enough.)
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM sample s WHERE NOT EXISTS (SELECT 1 FROM machine m WHERE m.ts = s.ts)"),
              0);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM sample s WHERE NOT EXISTS (SELECT 1 FROM instance i WHERE i.id = s.instance_id)"),
              0);
    EXPECT_EQ(db->scalarInt("SELECT count(*) FROM machine WHERE procs < 1"), 0);
    db->query("SELECT ts FROM machine", {}, [&](const Row& row) { stored.ticks.insert(row.integer(0)); });
    stored.events = db->scalarInt("SELECT count(*) FROM event").value_or(0);
    return stored;
}

TEST(AgentKillTest, KilledAtRandomMomentsAndRestartedTheDatabaseStaysWhole) {
    test::TempDir tmp;
    // The default database, whose collector keeps agent.pid.
    const fs::path database = Paths::databaseURL(Folders::under(tmp.path()));
    const std::vector<std::string> arguments = {"run", "--interval", "5"};
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Half the kills land in the start-up (opening, schema, PID file), half
    // around the first tick, 2 s after the start.
    std::uniform_real_distribution<double> early(0, 0.3);
    std::uniform_real_distribution<double> nearTick(1.9, 2.5);

    Stored before;
    std::set<std::string> agents;  // PIDs of the agents started so far
    for (int round = 0; round < 8; ++round) {
        const double delay = round % 2 == 0 ? early(random) : nearTick(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " s");
        {
            AgentProcess agent(tmp.path(), arguments);
            agents.insert(std::to_string(agent.pid()));
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            agent.send(SIGKILL);
            const auto exit = agent.waitForExit();
            ASSERT_TRUE(exit);
            EXPECT_EQ(exit->signal, SIGKILL);
            // A PID file left behind is whole and names one of the agents that are gone.
            const fs::path pidFile = Paths::supportDirectory(agent.folders()) / "agent.pid";
            if (fs::exists(pidFile)) {
                EXPECT_TRUE(agents.contains(test::readFile(pidFile))) << test::readFile(pidFile);
            }
        }
        const Stored after = checkWhole(database);
        EXPECT_TRUE(std::includes(after.ticks.begin(), after.ticks.end(), before.ticks.begin(), before.ticks.end()));
        EXPECT_GE(after.events, before.events);
        before = after;
    }

    // After all that, a new agent still starts, ticks and stops cleanly.
    AgentProcess agent(tmp.path(), arguments);
    ASSERT_TRUE(eventually([&] {
        return scalar(database, "SELECT count(*) FROM machine").value_or(0) > static_cast<int64_t>(before.ticks.size());
    }));
    EXPECT_EQ(Collector::runningPID(agent.folders()), agent.pid());
    // Drafts of a database that a kill cut short were removed by the next start.
    for (const auto& entry : fs::directory_iterator(database.parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
    }
    agent.send(SIGTERM);
    const auto exit = agent.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 0);
    const Stored last = checkWhole(database);
    EXPECT_TRUE(std::includes(last.ticks.begin(), last.ticks.end(), before.ticks.begin(), before.ticks.end()));
}

// Only one agent writes a database: a second one on the same file is
// refused at once and leaves the first one's PID file alone.
TEST(AgentStartTest, ASecondAgentOnTheSameDatabaseIsRefused) {
    test::TempDir tmp;
    const fs::path database = Paths::databaseURL(Folders::under(tmp.path()));
    AgentProcess first(tmp.path(), {"run", "--interval", "86400"});
    ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM event WHERE kind = 'agent_start'"); }));
    const fs::path pidFile = Paths::supportDirectory(first.folders()) / "agent.pid";

    AgentProcess second(tmp.path(), {"run", "--db", database.string()});
    const auto exit = second.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 1);
    EXPECT_EQ(second.standardError(), "[quarn] Collector failed to start: another collector (pid " +
                                          std::to_string(first.pid()) + ") is using " + database.string() + "\n");
    EXPECT_TRUE(first.running());
    EXPECT_EQ(test::readFile(pidFile), std::to_string(first.pid()));
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM event WHERE kind = 'agent_start'"), 1);

    first.send(SIGTERM);
    expectCleanStop(first, database);
}

TEST(AgentUsageTest, HelpAndIntervalsTooLargeToPrint) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool usageOnStandardOutput;
        std::string errorStart;  // standard error begins with this ("" for nothing at all)
    };
    const Case cases[] = {
        {{"--help"}, 0, true, ""},
        {{"run", "--interval", "10", "--help"}, 0, true, ""},
        {{"-x", "--help"}, 0, true, ""},
        {{"run", "--interval", "inf"}, 2, false,
         "QuarnAgent: --interval \"inf\" is too large: the interval must be below 2^63 seconds\nUsage: QuarnAgent "},
        {{"run", "--interval", "1e400"}, 2, false,
         "QuarnAgent: --interval \"1e400\" is too large: the interval must be below 2^63 seconds\nUsage: QuarnAgent "},
        {{"run", "--interval", "99999999999999999999"}, 2, false,
         "QuarnAgent: --interval \"99999999999999999999\" is too large: the interval must be below 2^63 seconds\n"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        test::TempDir tmp;
        AgentProcess agent(tmp.path(), c.arguments);
        const auto exit = agent.waitForExit();
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited);
        EXPECT_EQ(exit->status, c.status);
        const std::string output = agent.standardOutput();
        const std::string error = agent.standardError();
        if (c.usageOnStandardOutput) {
            EXPECT_EQ(output.rfind("Usage: QuarnAgent [run] [--interval <seconds>] [--db <path>]\n", 0), 0u) << output;
            for (const char* part : {"--interval", "--db", "QUARN_VERBOSE", "run"}) {
                EXPECT_NE(output.find(part), std::string::npos) << part;
            }
            EXPECT_EQ(error, "");
        } else {
            EXPECT_EQ(output, "");
            EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
        }
        // Nothing was started: no database, no PID file, no log.
        EXPECT_FALSE(fs::exists(Paths::supportDirectory(agent.folders())));
    }
}

// Odd arguments never keep the agent from running: the interval is raised
// to 5 s or falls back to 60 s, "--db" standing last keeps the default
// database, unknown words are ignored, and the log names what was given.
TEST(AgentUsageTest, OddArgumentsRunWithTheIntervalTheStartLineShows) {
    struct Case {
        std::vector<std::string> arguments;
        int64_t interval;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{"run", "--verbose", "-h", "--interval", "2", "extra"}, 5,
         {"[WARN] --interval \"2\" is below 5 s; sampling every 5 s"}},
        {{"run", "--interval", "nan"}, 5, {"[WARN] --interval \"nan\" is not a number; sampling every 5 s"}},
        {{"run", "--interval", "5s"}, 60,
         {"[WARN] --interval \"5s\" is not a decimal number of seconds; sampling every 60 s"}},
        {{"run", "--interval", "100000", "--db"}, 100'000, {"[WARN] --db has no path after it; using "}},
        {{"run", "--interval"}, 60, {"[WARN] --interval has no number after it; sampling every 60 s"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) shown += "[" + argument + "]";
        SCOPED_TRACE(shown);
        test::TempDir tmp;
        AgentProcess agent(tmp.path(), c.arguments);
        const fs::path expectedDatabase = Paths::databaseURL(agent.folders());
        ASSERT_TRUE(eventually([&] { return has(expectedDatabase, "SELECT count(*) FROM event WHERE kind = 'agent_start'"); }));
        agent.send(SIGTERM);
        expectCleanStop(agent, expectedDatabase);
        EXPECT_EQ(agent.standardError(), "");
        const auto lines = logLines(agent.folders());
        const int started = lineIndex(lines, "[INFO] Collector started pid=");
        ASSERT_GE(started, 0);
        EXPECT_EQ(lines[started], "[INFO] Collector started pid=" + std::to_string(agent.pid()) +
                                      " interval=" + std::to_string(c.interval) + "s db=" + expectedDatabase.string());
        for (const auto& warning : c.warnings) {
            const int at = lineIndex(lines, warning);
            EXPECT_GE(at, 0) << warning;
            EXPECT_LT(at, started) << warning;
        }
        EXPECT_EQ(lineIndex(lines, "[ERROR]"), -1);
    }
}

// The path after "--db" is taken as it stands; an empty one is no file, and
// the agent fails to start rather than keep its samples nowhere.
TEST(AgentUsageTest, AnEmptyDatabasePathFailsToStart) {
    test::TempDir tmp;
    const fs::path cwd = fs::current_path();
    AgentProcess agent(tmp.path(), {"run", "--db", ""});
    const auto exit = agent.waitForExit();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->status, 1);
    EXPECT_EQ(agent.standardError(),
              "[quarn] Collector failed to start: Cannot open the database: no database path was given\n");
    EXPECT_FALSE(fs::exists(Paths::supportDirectory(agent.folders()) / "agent.pid"));
    EXPECT_FALSE(fs::exists(Paths::databaseURL(agent.folders())));
    EXPECT_FALSE(fs::exists(cwd / "-lock"));
}

TEST(AgentStopTest, ABrokenPipeSignalDoesNotEndTheAgent) {
    test::TempDir tmp;
    const fs::path database = tmp / "quarn.sqlite";
    AgentProcess agent(tmp.path(), {"run", "--interval", "86400", "--db", database.string()});
    ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM machine"); }));
    agent.send(SIGPIPE);
    // The default action would end it at once; give it the moment it would take.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(agent.running());
    agent.send(SIGTERM);
    expectCleanStop(agent, database);
}

// Stop signals keep coming while the agent ends (a service manager that
// repeats its request): the signal thread logs each one, also while the
// process is tearing down, and the agent still ends with status 0.
TEST(AgentStopTest, StopSignalsWhileTheAgentExitsAreHarmless) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir tmp;
        const fs::path database = tmp / "quarn.sqlite";
        AgentProcess agent(tmp.path(), {"run", "--interval", "86400", "--db", database.string()});
        ASSERT_TRUE(eventually([&] { return has(database, "SELECT count(*) FROM machine"); }));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!agent.endedButNotReaped() && std::chrono::steady_clock::now() < deadline) {
            agent.send(SIGTERM);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const auto exit = agent.waitForExit();
        ASSERT_TRUE(exit);
        EXPECT_TRUE(exit->exited) << "ended by signal " << exit->signal;
        EXPECT_EQ(exit->status, 0);
        EXPECT_EQ(scalar(database, "SELECT count(*) FROM event WHERE kind = 'agent_stop'"), 1);
    }
}

}  // namespace
}  // namespace quarn
