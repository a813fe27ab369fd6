#include <gtest/gtest.h>

#include <sqlite3.h>

#include "control/ControlTestSupport.h"
#include "kit/collector/Collector.h"
#include "kit/control/AgentInstaller.h"
#include "kit/control/InstallFileError.h"
#include "kit/text/L10n.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/PropertyList.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "platform/fakes/MemoryUserDefaults.h"
#include "platform/fakes/RecordingSignalSender.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;
using test::ChildProcess;
using test::ChildSignalSender;
using test::FakeLaunchctl;
using test::TempDir;

const std::string agentPath = "/opt/Quarn/QuarnAgent";

// A bootstrap that fails `failures` times before it loads the job.
std::string bootstrapFailing(int failures, const std::string& output = "Bootstrap failed: 5: Input/output error") {
    return "bootstrap*) n=$(cat tries 2>/dev/null || echo 0); n=$((n+1)); echo $n > tries\n"
           "  if [ \"$n\" -le " + std::to_string(failures) + " ]; then printf '%s\\n' '" + output +
           "'; exit 5; fi; exit 0;;";
}

// An installer over folders in a temporary tree, a fake launchctl and fakes
// for everything else.
struct Rig {
    TempDir dir;
    Folders folders = Folders::under(dir.path());
    FakeIdentity identity{501, 501, 4242};
    FakeProcessSource processes;
    RecordingSignalSender signals;
    FakeClock clock;
    MemoryUserDefaults defaults;
    FakeLaunchctl launchctl;
    ProcessController controller;
    AgentInstaller installer;

    explicit Rig(const std::string& scenario = "", const SignalSender* sender = nullptr,
                 std::string build = "42", std::optional<std::string> launchctlPath = std::nullopt)
        : launchctl(dir, scenario),
          controller({.signalSender = sender != nullptr ? *sender : signals,
                      .processes = processes,
                      .identity = identity,
                      .clock = clock,
                      .runner = CommandRunner::system(),
                      .launchctlPath = launchctlPath.value_or(launchctl.program().string())}),
          installer({.folders = folders, .controller = controller, .defaults = defaults, .buildNumber = std::move(build)}) {
        signals.answerByDefault(signal_errors::noSuchProcess());
    }

    fsys::path plist() const { return Paths::launchAgentURL(folders); }
    fsys::path legacyPlist() const { return folders.userLaunchAgents() / "com.wendrill.agent.plist"; }
    void makeLaunchAgentsFolder() const { fsys::create_directories(folders.userLaunchAgents()); }
    std::string bootstrapCall() const { return "bootstrap gui/501 " + plist().string(); }
};

// `pid` is a collector that holds the default database's lock.
void runningCollector(Rig& rig, int32_t pid) {
    FakeProcess collector;
    collector.entry = ProcessEntry{pid, 1, 501, Collector::programName, 1'700'000'000, 3};
    collector.lockedFiles = {Paths::databaseURL(rig.folders)};
    rig.processes.add(collector);
}

// ---- the property list ----

TEST(AgentPropertyListTest, MatchesTheGoldenTextWithEscapedPaths) {
    const std::string text =
        AgentInstaller::propertyListText("/Applications/R&D <beta>/Quarn.app/Contents/MacOS/QuarnAgent",
                                         "/Users/pat & sam/Library/Application Support/Quarn/Logs/agent.log");
    EXPECT_EQ(text, test::fixture("control/agent.plist"));
}

TEST(AgentPropertyListTest, ReadsBackWithEveryKeyAndThePathsUnchanged) {
    const std::string agent = "/tmp/a&b <c> d/QuarnAgent";
    const std::string log = "/home/x&y/<Logs>/agent.log";
    const auto value = plist::parse(AgentInstaller::propertyListText(agent, log));
    ASSERT_TRUE(value);
    const auto* entries = value->asDictionary();
    ASSERT_NE(entries, nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, item] : *entries) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Label", "ProgramArguments", "RunAtLoad", "KeepAlive", "ProcessType",
                                              "ThrottleInterval", "StandardOutPath", "StandardErrorPath",
                                              "EnvironmentVariables"}));
    EXPECT_EQ(value->stringFor("Label"), "com.ostrivel.quarn.agent");
    const auto* arguments = value->find("ProgramArguments")->asArray();
    ASSERT_NE(arguments, nullptr);
    ASSERT_EQ(arguments->size(), 2u);
    EXPECT_EQ((*arguments)[0].asString(), agent);
    EXPECT_EQ((*arguments)[1].asString(), "run");
    EXPECT_EQ(value->find("RunAtLoad")->asBool(), true);
    EXPECT_EQ(value->find("KeepAlive")->find("SuccessfulExit")->asBool(), false);
    EXPECT_EQ(value->stringFor("ProcessType"), "Adaptive");
    EXPECT_EQ(value->find("ThrottleInterval")->asInteger(), 2);
    EXPECT_EQ(value->stringFor("StandardOutPath"), log);
    EXPECT_EQ(value->stringFor("StandardErrorPath"), log);
    EXPECT_EQ(value->find("EnvironmentVariables")->stringFor("QUARN_VERBOSE"), "1");
}

// ---- install ----

TEST(AgentInstallTest, LoadsAtTheThirdTry) {
    Rig rig(bootstrapFailing(2));
    rig.makeLaunchAgentsFolder();
    test::writeFile(rig.legacyPlist(), "<plist/>");

    rig.installer.install(agentPath);

    EXPECT_EQ(rig.launchctl.calls(),
              (std::vector<std::string>{"bootout gui/501/com.wendrill.agent", "bootout gui/501/com.ostrivel.quarn.agent",
                                        rig.bootstrapCall(), rig.bootstrapCall(), rig.bootstrapCall(),
                                        "enable gui/501/com.ostrivel.quarn.agent"}));
    EXPECT_EQ(rig.clock.sleepCount(), 3);
    EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 0.4 + 2 * 0.8);
    EXPECT_EQ(test::readFile(rig.plist()),
              AgentInstaller::propertyListText(agentPath, Paths::agentLogURL(rig.folders).string()));
    EXPECT_TRUE(fsys::is_directory(Paths::logDirectory(rig.folders)));
    EXPECT_FALSE(fsys::exists(rig.legacyPlist()));
    // Only ensureCurrent remembers the build.
    EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
}

TEST(AgentInstallTest, ReplacesAnEarlierPropertyList) {
    Rig rig;
    rig.makeLaunchAgentsFolder();
    test::writeFile(rig.plist(), "stale");
    rig.installer.install(agentPath);
    EXPECT_EQ(test::readFile(rig.plist()),
              AgentInstaller::propertyListText(agentPath, Paths::agentLogURL(rig.folders).string()));
}

TEST(AgentInstallTest, FourteenFailedTriesThrowTheLastOutput) {
    struct Case {
        const char* label;
        std::string scenario;
        std::string description;
    };
    const Case cases[] = {
        {"output kept, trimmed", bootstrapFailing(99, "  Bootstrap failed: 5: Input/output error  "),
         "launchctl bootstrap failed: Bootstrap failed: 5: Input/output error"},
        {"no output", "bootstrap*) exit 5;;", "launchctl bootstrap failed: unknown error"},
    };
    for (const auto& c : cases) {
        Rig rig(c.scenario);
        rig.makeLaunchAgentsFolder();
        try {
            rig.installer.install(agentPath);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const ProcessActionError& error) {
            EXPECT_EQ(error.kind(), ProcessActionError::Kind::launchd) << c.label;
            EXPECT_EQ(error.description(), c.description) << c.label;
        }
        const auto calls = rig.launchctl.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), rig.bootstrapCall()), 14) << c.label;
        EXPECT_EQ(calls.back(), rig.bootstrapCall()) << c.label;
        EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 0.4 + 14 * 0.8) << c.label;
        // The list stays, so the collector still reads as installed.
        EXPECT_TRUE(rig.installer.status().installed) << c.label;
    }
}

TEST(AgentInstallTest, AMissingLaunchctlIsNotTriedAgain) {
    Rig rig("", nullptr, "42", (test::sandbox() / "no-such-launchctl").string());
    rig.makeLaunchAgentsFolder();
    try {
        rig.installer.install(agentPath);
        ADD_FAILURE() << "no error";
    } catch (const ProcessActionError& error) {
        EXPECT_EQ(error.kind(), ProcessActionError::Kind::launchd);
        EXPECT_EQ(error.description(), "launchctl bootstrap failed: No such file or directory");
    }
    // One bootout of each label and a single bootstrap: no fourteen tries, no pauses between them.
    EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 0.4);
    EXPECT_TRUE(fsys::exists(rig.plist()));
}

TEST(AgentInstallTest, FileSystemErrorsComeBeforeLaunchd) {
    struct Case {
        const char* label;
        std::function<void(const Rig&)> prepare;
        // The message the user sees: what failed, on which path, and why.
        std::function<std::string(const Rig&)> description;
    };
    const Case cases[] = {
        // The usual case on Linux: nobody made ~/Library/LaunchAgents.
        {"no LaunchAgents folder", [](const Rig&) {},
         [](const Rig& rig) {
             return "Could not write the launch agent " + rig.plist().string() + ": No such file or directory";
         }},
        {"support folder cannot be made",
         [](const Rig& rig) {
             rig.makeLaunchAgentsFolder();
             test::writeFile(Paths::supportDirectory(rig.folders), "a file in the way");
         },
         [](const Rig& rig) {
             return "Could not create the folder " + Paths::supportDirectory(rig.folders).string() + ": ";
         }},
    };
    for (const auto& c : cases) {
        Rig rig;
        c.prepare(rig);
        try {
            rig.installer.install(agentPath);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const fsys::filesystem_error& error) {
            EXPECT_TRUE(error.code()) << c.label;
            const std::string what = error.what();
            EXPECT_TRUE(what.starts_with(c.description(rig))) << c.label << ": " << what;
            EXPECT_TRUE(what.ends_with(error.code().message())) << c.label << ": " << what;
            EXPECT_EQ(what.find("filesystem error"), std::string::npos) << c.label << ": " << what;
        }
        EXPECT_EQ(rig.launchctl.calls(), std::vector<std::string>{"bootout gui/501/com.wendrill.agent"}) << c.label;
        EXPECT_FALSE(fsys::exists(rig.plist())) << c.label;
        EXPECT_EQ(rig.clock.sleepCount(), 0) << c.label;
    }
}

TEST(AgentInstallTest, FileSystemErrorsAreDescribedInTheChosenLanguage) {
    Rig rig;
    L10n::setLanguage(AppLanguage::chinese, false);
    std::string what;
    try {
        rig.installer.install(agentPath);
    } catch (const InstallFileError& error) {
        what = error.description();
    }
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(what, "无法写入启动代理 " + rig.plist().string() + "：No such file or directory");
}

TEST(AgentInstallTest, MissingLaunchAgentsFolderIsNotCreated) {
    Rig rig;
    try {
        rig.installer.install(agentPath);
    } catch (const fsys::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), rig.plist());
    }
    EXPECT_FALSE(fsys::exists(rig.folders.userLaunchAgents()));
}

// ---- ensureCurrent ----

TEST(EnsureCurrentTest, Table) {
    struct Case {
        const char* label;
        bool installed;
        std::string build;
        std::optional<std::string> stored;
        bool reinstalls;
        std::optional<std::string> storedAfter;
    };
    const Case cases[] = {
        {"never installed", false, "42", "41", false, "41"},
        {"never installed, nothing stored", false, "42", std::nullopt, false, std::nullopt},
        {"build unknown", true, "", "41", false, "41"},
        {"same build", true, "42", "42", false, "42"},
        {"no build stored yet", true, "42", std::nullopt, true, "42"},
        {"older build", true, "42", "41", true, "42"},
    };
    for (const auto& c : cases) {
        Rig rig("", nullptr, c.build);
        rig.makeLaunchAgentsFolder();
        if (c.installed) test::writeFile(rig.plist(), "installed");
        if (c.stored) rig.defaults.set(AgentInstaller::installedBuildKey, *c.stored);

        rig.installer.ensureCurrent(agentPath);

        const auto calls = rig.launchctl.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), rig.bootstrapCall()), c.reinstalls ? 1 : 0) << c.label;
        if (!c.reinstalls) {
            EXPECT_TRUE(calls.empty()) << c.label;
        }
        EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), c.storedAfter) << c.label;
        EXPECT_EQ(fsys::exists(rig.plist()), c.installed) << c.label;
    }
}

TEST(EnsureCurrentTest, FailedUpgradeStoresNothingAndLogsWhenVerbose) {
    Rig rig("", nullptr, "42", (test::sandbox() / "no-such-launchctl").string());
    rig.makeLaunchAgentsFolder();
    test::writeFile(rig.plist(), "installed");
    rig.defaults.set(AgentInstaller::installedBuildKey, "41");
    Log::setVerbose(true);

    EXPECT_NO_THROW(rig.installer.ensureCurrent(agentPath));

    Log::setVerbose(false);
    Log::flush();
    EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), "41");
    EXPECT_NE(test::readFile(Paths::agentLogURL())
                  .find("[DEBUG] agent upgrade failed: launchctl bootstrap failed: No such file or directory\n"),
              std::string::npos);
}

// ---- uninstall and the earlier product ----

TEST(UninstallTest, UnloadsAndDeletesAndIgnoresFailures) {
    Rig rig;
    rig.makeLaunchAgentsFolder();
    test::writeFile(rig.plist(), "installed");
    rig.installer.uninstall();
    EXPECT_FALSE(fsys::exists(rig.plist()));
    EXPECT_NO_THROW(rig.installer.uninstall());
    EXPECT_EQ(rig.launchctl.calls(), (std::vector<std::string>{"bootout gui/501/com.ostrivel.quarn.agent",
                                                               "bootout gui/501/com.ostrivel.quarn.agent"}));

    Rig withoutLaunchctl("", nullptr, "42", (test::sandbox() / "no-such-launchctl").string());
    EXPECT_NO_THROW(withoutLaunchctl.installer.uninstall());
}

TEST(RemoveLegacyAgentTest, RunsBothStepsEveryTime) {
    Rig rig;
    test::writeFile(rig.legacyPlist(), "<plist/>");
    rig.installer.removeLegacyAgentIfNeeded();
    EXPECT_FALSE(fsys::exists(rig.legacyPlist()));
    rig.installer.removeLegacyAgentIfNeeded();
    EXPECT_EQ(rig.launchctl.calls(),
              (std::vector<std::string>{"bootout gui/501/com.wendrill.agent", "bootout gui/501/com.wendrill.agent"}));
    EXPECT_FALSE(fsys::exists(rig.plist()));
}

// ---- status ----

// Writes a history database in write-ahead-log mode with `lastFlush` under
// agent_last_flush (no row when absent).
void writeDatabase(const fsys::path& file, const std::optional<std::string>& lastFlush) {
    fsys::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE meta (k TEXT PRIMARY KEY, v TEXT NOT NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    if (lastFlush) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO meta (k, v) VALUES ('agent_last_flush', ?1)", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, lastFlush->c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

TEST(AgentStatusTest, NothingInstalledNothingRunning) {
    Rig rig;
    const auto status = rig.installer.status();
    EXPECT_FALSE(status.installed);
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.pid);
    EXPECT_FALSE(status.lastFlush);
    EXPECT_EQ(status.plistPath, rig.plist().string());
    EXPECT_EQ(status.logPath, Paths::agentLogURL(rig.folders).string());
    // Reading the state creates nothing.
    EXPECT_FALSE(fsys::exists(Paths::supportDirectory(rig.folders)));
}

TEST(AgentStatusTest, PidFileTable) {
    struct Case {
        const char* label;
        std::optional<std::string> content;  // absent: no PID file
        std::optional<int32_t> pid;
    };
    const Case cases[] = {
        {"live PID", "4321", 4321},
        {"with a line break", "4321\n", 4321},
        {"blanks around it", "  4321 \n", 4321},
        {"leading plus", "+4321", 4321},
        {"stale PID", "4322", std::nullopt},
        {"not a number", "agent", std::nullopt},
        {"empty", "", std::nullopt},
        {"too large", "99999999999", std::nullopt},
        {"zero names a process group", "0", std::nullopt},
        {"negative names every process", "-1", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Rig rig;
        runningCollector(rig, 4321);
        if (c.content) test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", *c.content);
        const auto status = rig.installer.status();
        EXPECT_EQ(status.pid, c.pid) << c.label;
        EXPECT_EQ(status.running, c.pid.has_value()) << c.label;
        for (const auto& [pid, signal] : rig.signals.sent()) {
            EXPECT_GT(pid, 0) << c.label;
            EXPECT_EQ(signal, ProcessSignal::probe) << c.label;
        }
    }
}

TEST(AgentStatusTest, TheCollectorRunsUntilItEnds) {
    Rig rig;
    runningCollector(rig, 4321);
    test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");

    EXPECT_EQ(rig.installer.status().pid, 4321);

    // Gone, and its PID given to another program that holds no such lock.
    rig.processes.remove(4321);
    EXPECT_FALSE(rig.installer.status().running);
    FakeProcess other;
    other.entry = ProcessEntry{4321, 1, 501, "editor", 1'700'000'000, 3};
    rig.processes.add(other);
    EXPECT_FALSE(rig.installer.status().running);
}

TEST(AgentStatusTest, LastFlushTable) {
    struct Case {
        const char* label;
        std::optional<std::string> stored;  // absent: no row
        std::optional<int64_t> expected;
    };
    const Case cases[] = {
        {"decimal", "1714555812", 1714555812},
        {"leading plus", "+1714555812", 1714555812},
        {"negative", "-5", -5},
        {"largest", "9223372036854775807", INT64_MAX},
        {"too large", "9223372036854775808", std::nullopt},
        {"leading blank", " 1714555812", std::nullopt},
        {"trailing line break", "1714555812\n", std::nullopt},
        {"fraction", "1714555812.5", std::nullopt},
        {"exponent", "1.7e9", std::nullopt},
        {"two signs", "+-5", std::nullopt},
        {"sign only", "+", std::nullopt},
        {"empty", "", std::nullopt},
        {"text", "never", std::nullopt},
        {"no row", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Rig rig;
        writeDatabase(Paths::databaseURL(rig.folders), c.stored);
        EXPECT_EQ(rig.installer.status().lastFlush, c.expected) << c.label;
    }
}

TEST(AgentStatusTest, ReadsAFlushTheRunningCollectorHasNotCheckpointed) {
    Rig rig;
    const auto database = Paths::databaseURL(rig.folders);
    writeDatabase(database, "100");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint=0; UPDATE meta SET v = '200' WHERE k = 'agent_last_flush';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(rig.installer.status().lastFlush, 200);
    sqlite3_close(writer);
}

TEST(AgentStatusTest, UnreadableDatabaseLeavesTheRestIntact) {
    for (const std::string& content : {std::string("this is not a database, just some text of some length"),
                                       std::string()}) {
        Rig rig;
        runningCollector(rig, 4321);
        rig.makeLaunchAgentsFolder();
        test::writeFile(rig.plist(), "installed");
        test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");
        test::writeFile(Paths::databaseURL(rig.folders), content);
        const auto status = rig.installer.status();
        EXPECT_TRUE(status.installed);
        EXPECT_TRUE(status.running);
        EXPECT_EQ(status.pid, 4321);
        EXPECT_FALSE(status.lastFlush);
    }
}

}  // namespace
}  // namespace quarn
