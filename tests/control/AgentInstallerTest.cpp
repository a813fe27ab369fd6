#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <thread>

#include "control/ControlTestSupport.h"
#include "kit/collector/Collector.h"
#include "kit/control/AgentInstaller.h"
#include "kit/control/InstallFileError.h"
#include "kit/text/L10n.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/LoginSession.h"
#include "platform/PropertyList.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "platform/fakes/MemoryUserDefaults.h"
#include "platform/fakes/RecordingSignalSender.h"
#include "platform/linux/LoginEntryText.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;
using test::ChildProcess;
using test::ChildSignalSender;
using test::FakeLaunchctl;
using test::TempDir;

const std::string agentPath = "/opt/Quarn/QuarnAgent";
const std::string systemctlPath = "/fixed/systemctl";
const std::string unitName = "com.ostrivel.quarn.agent.service";

// The words of a systemctl run after "--user".
std::string words(const CommandRequest& request) {
    std::string line;
    for (size_t i = 1; i < request.arguments.size(); ++i) line += (i > 1 ? " " : "") + request.arguments[i];
    return line;
}

// A user service manager that answers; the runs listed in `failing` fail,
// and is-active answers `active`. `started` runs when it starts the unit,
// and `shown` is what it says of the unit's last run.
FakeCommandRunner::Handler serviceManager(std::vector<std::string> failing = {}, bool active = true,
                                          std::function<void()> started = {}, std::string shown = "") {
    return [failing, active, started, shown](const CommandRequest& request) {
        const std::string line = words(request);
        if (line == "show --property=Version") return FakeCommandRunner::exited(0, "Version=252\n");
        if (line.starts_with("is-active")) return FakeCommandRunner::exited(active ? 0 : 3, "");
        for (const auto& failure : failing) {
            if (line == failure) return FakeCommandRunner::exited(1, "Failed to enable unit: Unit file " + unitName + " does not exist.\n");
        }
        if (line == "enable --now " + unitName && started) started();
        if (line == "show --property=Result,ExecMainCode,ExecMainStatus -- " + unitName) {
            return FakeCommandRunner::exited(0, shown);
        }
        return FakeCommandRunner::exited(0, "");
    };
}
// No user service manager, as on a machine without systemd.
FakeCommandRunner::Handler noServiceManager() {
    return [](const CommandRequest&) { return FakeCommandRunner::exited(1, "Failed to connect to bus: No medium found"); };
}

// The description of the ProcessActionError an install of `agent` throws;
// a failure of the test when it throws none.
std::string installFailure(const AgentInstaller& installer, const std::string& agent) {
    try {
        installer.install(agent);
    } catch (const ProcessActionError& error) {
        return error.description();
    }
    ADD_FAILURE() << "no error";
    return {};
}

// The fake clock, with what happens while the installer waits: `onSleep`
// runs after every pause with its length.
class SteppedClock final : public Clock {
public:
    explicit SteppedClock(const FakeClock& clock) : clock_(clock) {}
    uint64_t uptimeNanoseconds() const override { return clock_.uptimeNanoseconds(); }
    double now() const override { return clock_.now(); }
    void sleep(double seconds) const override {
        clock_.sleep(seconds);
        if (onSleep) onSleep(seconds);
    }
    uint64_t processCPUNanoseconds() const override { return clock_.processCPUNanoseconds(); }
    uint64_t childrenCPUNanoseconds() const override { return clock_.childrenCPUNanoseconds(); }

    std::function<void(double)> onSleep;

private:
    const FakeClock& clock_;
};

// An installer over folders in a temporary tree, a fake launchctl, a
// systemctl that answers from a handler and fakes for everything else.
struct Rig {
    TempDir dir;
    Folders folders = Folders::under(dir.path());
    FakeIdentity identity{501, 501, 4242};
    FakeProcessSource processes;
    RecordingSignalSender signals;
    FakeClock clock;
    SteppedClock steppedClock{clock};
    MemoryUserDefaults defaults;
    FakeLaunchctl launchctl;
    FakeCommandRunner systemctl{noServiceManager()};
    std::unique_ptr<LoginSession> session = LoginSession::make(systemctl, systemctlPath);
    ProcessController controller;
    AgentInstaller installer;

    explicit Rig(const std::string& scenario = "", const SignalSender* sender = nullptr,
                 std::string build = "42", std::optional<std::string> launchctlPath = std::nullopt)
        : launchctl(dir, scenario),
          controller({.signalSender = sender != nullptr ? *sender : signals,
                      .processes = processes,
                      .identity = identity,
                      .clock = steppedClock,
                      .runner = CommandRunner::system(),
                      .launchctlPath = launchctlPath.value_or(launchctl.program().string())}),
          installer({.folders = folders,
                     .controller = controller,
                     .defaults = defaults,
                     .buildNumber = std::move(build),
                     .session = *session,
                     .agentPath = fsys::path(agentPath)}) {
        signals.answerByDefault(signal_errors::noSuchProcess());
    }

    fsys::path plist() const { return Paths::launchAgentURL(folders); }
    fsys::path legacyPlist() const { return folders.userLaunchAgents() / "com.wendrill.agent.plist"; }
    fsys::path unit() const { return folders.userSystemdUnits() / unitName; }
    fsys::path desktop() const { return folders.userAutostart() / "com.ostrivel.quarn.agent.desktop"; }
    void makeLaunchAgentsFolder() const { fsys::create_directories(folders.userLaunchAgents()); }
    // An entry of either kind that starts `program`, as an install writes it.
    void writeUnit(const std::string& program) const {
        test::writeFile(unit(), *login_entry::unitText(AgentInstaller::loginProgram(program, "/log")));
    }
    void writeDesktop(const std::string& program) const {
        test::writeFile(desktop(), *login_entry::desktopEntryText(AgentInstaller::loginProgram(program, "/log")));
    }
    // A pretend collector: a QuarnAgent holding this database's lock (a
    // process of that name without the lock, with `holdsLock` false).
    void pretendCollector(int32_t pid, std::vector<std::string> arguments = {agentPath, "run"}, bool holdsLock = true) {
        signals.answer(pid, 0);
        FakeProcess process;
        process.entry.pid = pid;
        process.entry.state = 3;
        process.path = arguments.empty() ? agentPath : arguments[0];
        process.entry.shortName = fsys::path(*process.path).filename().string();
        process.arguments = std::move(arguments);
        process.cwd = "/";
        if (holdsLock) process.lockedFiles = {Paths::databaseURL(folders)};
        processes.add(process);
    }
    std::vector<std::string> systemctlCalls() const {
        std::vector<std::string> lines;
        for (const auto& request : systemctl.requests()) lines.push_back(words(request));
        return lines;
    }
    // A service manager that starts a collector (PID `pid`, named in
    // agent.pid) when it starts the unit.
    void managerStartsACollector(int32_t pid = 4500) {
        systemctl.setHandler(serviceManager({}, true, [this, pid] {
            pretendCollector(pid);
            test::writeFile(Paths::supportDirectory(folders) / "agent.pid", std::to_string(pid));
        }));
    }
    // What the collector appended to agent.log when it was started.
    void collectorLogs(const std::string& lines) {
        fsys::create_directories(Paths::logDirectory(folders));
        std::ofstream(Paths::agentLogURL(folders), std::ios::app) << lines;
    }
    fsys::path pidFile() const { return Paths::supportDirectory(folders) / "agent.pid"; }
    bool terminated(int32_t pid) const {
        const auto sent = signals.sent();
        return std::find(sent.begin(), sent.end(), std::pair{pid, ProcessSignal::terminate}) != sent.end();
    }
    // The pretend collector `pid` as a real one stops: after its SIGTERM
    // it removes its PID file at once, finishes its tick and lets go of
    // the database's lock `seconds` later (never when absent), then ends.
    void stopsAfter(int32_t pid, std::optional<double> seconds) {
        auto waited = std::make_shared<double>(-1);
        steppedClock.onSleep = [this, pid, seconds, waited](double slept) {
            if (*waited < 0) {
                if (!terminated(pid)) return;
                std::error_code ignored;
                fsys::remove(pidFile(), ignored);
                *waited = 0;
                return;
            }
            *waited += slept;
            if (seconds && *waited >= *seconds - 1e-9) processes.remove(pid);
        };
    }
    bool holdsLock(int32_t pid) const { return processes.holdsFileLock(pid, Paths::databaseURL(folders)); }
};

// The variables a program started from here finds its folders by, pointed
// at `folders` while the guard lives: a collector started by an install or
// by hand then uses the test's database, log and agent.pid.
class FoldersEnvironment {
public:
    explicit FoldersEnvironment(const Folders& folders) {
        set("HOME", folders.home);
        set("XDG_DATA_HOME", folders.applicationSupport);
        set("XDG_CONFIG_HOME", folders.config);
    }
    ~FoldersEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    FoldersEnvironment(const FoldersEnvironment&) = delete;
    FoldersEnvironment& operator=(const FoldersEnvironment&) = delete;

private:
    void set(const std::string& name, const fsys::path& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Whether `condition` comes true while a real collector starts or stops; the
// bound is far above what it takes, for a loaded machine.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The installer over the real machine with the real QuarnAgent, in folders
// of a temporary tree and with no service manager (the autostart path, as on
// a machine without systemd). Signals go only to collectors on the tree's
// own database, which only this test starts; whatever still runs at the
// end is stopped by a removal.
struct RealRig {
    TempDir dir;
    Folders folders = Folders::under(dir.path());
    FoldersEnvironment variables{folders};
    MemoryUserDefaults defaults;
    FakeCommandRunner systemctl{noServiceManager()};
    std::unique_ptr<LoginSession> session = LoginSession::make(systemctl, systemctlPath);
    ProcessController controller;
    AgentInstaller installer;

    explicit RealRig(const SignalSender& sender = SignalSender::system())
        : controller({.signalSender = sender,
                      .processes = ProcessSource::system(),
                      .identity = Identity::system(),
                      .clock = Clock::system(),
                      .runner = CommandRunner::system(),
                      .launchctlPath = (dir / "no-launchctl").string()}),
          installer(environment()) {}
    ~RealRig() { installer.uninstall(); }

    AgentInstaller::Environment environment() {
        return {.folders = folders,
                .controller = controller,
                .defaults = defaults,
                .buildNumber = "42",
                .session = *session,
                .agentPath = fsys::path(QUARN_AGENT_BINARY)};
    }
    fsys::path desktop() const { return folders.userAutostart() / "com.ostrivel.quarn.agent.desktop"; }
    // Whether `pid` is gone or has ended (a zombie nobody reaped yet).
    static bool ended(int32_t pid) {
        const auto entry = ProcessSource::system().process(pid);
        return !entry || entry->state == 5;
    }
};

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

TEST(AgentInstallTest, AServiceManagerGetsAUnitThatStartsAtOnce) {
    Rig rig;
    rig.managerStartsACollector(4500);
    rig.makeLaunchAgentsFolder();
    test::writeFile(rig.legacyPlist(), "<plist/>");

    rig.installer.install(agentPath);

    EXPECT_EQ(rig.systemctlCalls(),
              (std::vector<std::string>{"show --property=Version", "daemon-reload", "enable --now " + unitName}));
    EXPECT_EQ(test::readFile(rig.unit()),
              login_entry::unitText(AgentInstaller::loginProgram(agentPath, Paths::agentLogURL(rig.folders).string())));
    EXPECT_FALSE(fsys::exists(rig.desktop()));
    EXPECT_TRUE(fsys::is_directory(Paths::logDirectory(rig.folders)));
    EXPECT_FALSE(fsys::exists(rig.legacyPlist()));
    EXPECT_EQ(rig.launchctl.calls(), std::vector<std::string>{"bootout gui/501/com.wendrill.agent"});
    // The collector named itself at the first look.
    EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 0.0);

    const auto status = rig.installer.status();
    EXPECT_TRUE(status.installed);
    EXPECT_EQ(status.plistPath, rig.unit().string());
    EXPECT_TRUE(status.running);
    EXPECT_EQ(status.pid, 4500);
}

// An install records the build it installed, so the next start of the app
// leaves the collector it started alone: nothing is written, stopped or
// started again.
TEST(AgentInstallTest, TheNextStartOfTheAppLeavesTheInstalledCollectorAlone) {
    Rig rig;
    rig.managerStartsACollector(4500);
    rig.installer.install(agentPath);
    EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), "42");
    const std::string unitText = test::readFile(rig.unit());
    const size_t callsBefore = rig.systemctlCalls().size();
    const size_t signalsBefore = rig.signals.sent().size();

    rig.installer.ensureCurrent(agentPath);

    EXPECT_EQ(rig.systemctlCalls().size(), callsBefore);
    EXPECT_EQ(rig.signals.sent().size(), signalsBefore);
    EXPECT_EQ(test::readFile(rig.unit()), unitText);
    EXPECT_EQ(rig.installer.status().pid, 4500);
}

// An install after which no collector runs is no install: it says why in
// the collector's own words where its log has them, and leaves no entry to
// fail again at every login.
TEST(AgentInstallTest, ACollectorThatDoesNotRunIsNoInstall) {
    const std::string database = "/home/pat/.local/share/Quarn/quarn.sqlite";
    struct Case {
        const char* label;
        std::string logged;  // what the collector wrote to agent.log when started
        std::string shown;   // what the manager says of the unit's last run
        std::string reason;
        bool waitsInFull;    // nothing tells early that it failed
    };
    const Case cases[] = {
        {"the manager starts nothing", "", "", "no collector was running 5 seconds after it was started", true},
        {"the collector cannot open its database",
         "2026-01-05T10:00:00Z [INFO] Collector started pid=1\n"
         "2026-01-05T10:00:01Z [ERROR] Collector failed to start: Could not open the history database " + database +
             ": file is not a database\n",
         "Result=exit-code\nExecMainCode=1\nExecMainStatus=1\n",
         "Could not open the history database " + database + ": file is not a database", false},
        {"the collector had to stop", "2026-01-05T10:00:01Z [ERROR] Collector stopped: the database was replaced\n", "",
         "the database was replaced", false},
        {"only the manager tells", "2026-01-05T10:00:01Z [ERROR] something else\n",
         "Result=exit-code\nExecMainCode=1\nExecMainStatus=3\n", "it exited with status 3", true},
        {"killed", "", "Result=signal\nExecMainCode=2\nExecMainStatus=9\n", "it was ended by signal 9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        // What an earlier run left in the log does not count.
        rig.collectorLogs("2026-01-01T00:00:00Z [ERROR] Collector failed to start: long ago\n");
        rig.systemctl.setHandler(serviceManager({}, true, [&] { rig.collectorLogs(c.logged); }, c.shown));
        const std::string description = installFailure(rig.installer, agentPath);
        EXPECT_EQ(description, "Could not start the collector: " + c.reason);
        EXPECT_EQ(rig.clock.totalSlept() > AgentInstaller::startWaitSeconds - AgentInstaller::pollSeconds,
                  c.waitsInFull);
        EXPECT_FALSE(fsys::exists(rig.unit()));
        const auto calls = rig.systemctlCalls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
                  (std::vector<std::string>{"stop " + unitName, "disable " + unitName, "daemon-reload"}));
        EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
        EXPECT_FALSE(rig.installer.status().hasEntry());
    }
}

// A collector still opening its database (a long migration, a busy
// machine) is given longer, and one still at it in the end runs: the unit
// it started from stays.
TEST(AgentInstallTest, ACollectorStillStartingIsWaitedForAndKept) {
    Rig rig;
    rig.systemctl.setHandler(serviceManager({}, true, [&] {
        FakeProcess starting;
        starting.entry = {4600, 1, 501, "QuarnAgent", static_cast<int64_t>(rig.clock.now()), 3};
        starting.path = agentPath;
        rig.processes.add(starting);
    }));

    EXPECT_NO_THROW(rig.installer.install(agentPath));

    EXPECT_NEAR(rig.clock.totalSlept(), AgentInstaller::startWaitSeconds + AgentInstaller::startLimitSeconds, 0.5);
    EXPECT_TRUE(fsys::exists(rig.unit()));
    EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), "42");
}

// A collector's unit is replaced only through its service manager: where
// this session cannot reach it (su -, sudo -u, ssh), the unit and the
// collector it runs stay as they are and the install says why.
TEST(AgentInstallTest, AUnitIsNotReplacedWhereItsManagerCannotBeReached) {
    Rig rig;
    rig.writeUnit("/old/QuarnAgent");
    const std::string unitText = test::readFile(rig.unit());
    rig.pretendCollector(4321, {"/old/QuarnAgent", "run"});
    test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");

    const std::string description = installFailure(rig.installer, agentPath);

    EXPECT_EQ(description, "The collector runs as the systemd user service " + unitName +
                               ", and this session cannot reach your service manager (Failed to connect to bus: No "
                               "medium found). Nothing was changed; install it again from your desktop session.");
    EXPECT_EQ(test::readFile(rig.unit()), unitText);
    EXPECT_FALSE(fsys::exists(rig.desktop()));
    EXPECT_EQ(rig.systemctlCalls(), std::vector<std::string>{"show --property=Version"});
    for (const auto& [pid, signal] : rig.signals.sent()) EXPECT_EQ(signal, ProcessSignal::probe);
    EXPECT_EQ(rig.installer.status().pid, 4321);
}

// systemd starts no program whose path holds a quote, a backslash or a
// control character: such a path goes into the autostart entry, and one
// no entry can start is refused in plain words.
TEST(AgentInstallTest, APathNoUnitCanStartGoesIntoTheAutostartEntry) {
    {
        Rig rig;
        rig.systemctl.setHandler(serviceManager());
        const std::string quoted = rig.dir.path().string() + "/it's \"here\"/QuarnAgent";
        EXPECT_THROW(rig.installer.install(quoted), ProcessActionError);  // the program does not exist
        EXPECT_EQ(rig.systemctlCalls(), std::vector<std::string>{"show --property=Version"});
        EXPECT_FALSE(fsys::exists(rig.unit()));
    }
    {
        Rig rig;
        rig.systemctl.setHandler(serviceManager());
        rig.writeUnit(agentPath);
        const std::string description = installFailure(rig.installer, "/opt/bell\x07/QuarnAgent");
        EXPECT_EQ(description, "No login entry can start the collector from /opt/bell\\x07/QuarnAgent: its path holds a "
                               "control character. Move Quarn to another folder and install again.");
        EXPECT_TRUE(fsys::exists(rig.unit()));
        EXPECT_FALSE(fsys::exists(rig.desktop()));
    }
    // A folder name in another encoding than UTF-8 (Latin-1 here) holds no
    // control character; the refusal says what it holds instead.
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager);
        Rig rig;
        rig.systemctl.setHandler(manager ? serviceManager() : noServiceManager());
        const std::string agent = "/opt/caf\xe9/QuarnAgent";
        const std::string description = installFailure(rig.installer, agent);
        EXPECT_EQ(description, "No login entry can start the collector from " + agent +
                                   ": its path is not UTF-8 text, which login entries cannot hold. Move Quarn to "
                                   "another folder and install again.");
        EXPECT_FALSE(fsys::exists(rig.unit()));
        EXPECT_FALSE(fsys::exists(rig.desktop()));
    }
    // systemd's autostart generator reads a backslash, "$" or "`" in an
    // entry otherwise than GLib and KDE: at a login it would start another
    // program, so neither entry is written.
    for (const auto& [folder, character] : {std::pair{"back\\slash", "\\"}, std::pair{"a$b", "$"}}) {
        SCOPED_TRACE(folder);
        Rig rig;
        rig.systemctl.setHandler(folder == std::string("a$b") ? noServiceManager() : serviceManager());
        const std::string agent = std::string("/opt/") + folder + "/QuarnAgent";
        EXPECT_EQ(installFailure(rig.installer, agent),
                  "No login entry can start the collector from " + agent + ": its path holds \"" + character +
                      "\", which the desktops read in different ways at login. Move Quarn to another folder and "
                      "install again.");
        EXPECT_FALSE(fsys::exists(rig.unit()));
        EXPECT_FALSE(fsys::exists(rig.desktop()));
    }
}

TEST(AgentInstallTest, OneEntryStartsTheCollectorAndWhatRanBeforeIsStopped) {
    Rig rig;
    rig.managerStartsACollector(4500);
    rig.makeLaunchAgentsFolder();
    // An autostart entry of an earlier install, the launch agent an earlier
    // failed install left, and a collector it started, still running.
    rig.writeDesktop("/old/QuarnAgent");
    test::writeFile(rig.plist(), "<plist/>");
    rig.pretendCollector(4321, {"/old/QuarnAgent", "run"});
    test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");
    rig.stopsAfter(4321, 0.0);

    rig.installer.install(agentPath);

    EXPECT_TRUE(fsys::exists(rig.unit()));
    EXPECT_FALSE(fsys::exists(rig.desktop()));
    EXPECT_FALSE(fsys::exists(rig.plist()));
    EXPECT_TRUE(rig.terminated(4321));
    EXPECT_EQ(rig.installer.status().pid, 4500);
}

// The collector an install stops may be in a tick that waits for a
// database another program holds in a write transaction: its PID file goes
// at once, its lock only when the tick ends. The new collector starts only
// once the old one has let go (else it would find the database in use and
// end), and the install judges by the collector it started, never by the
// one it stopped.
TEST(AgentInstallTest, TheNewCollectorStartsOnlyOnceTheOldOneHasLetGo) {
    struct Case {
        const char* label;
        std::optional<double> letsGoAfter;  // seconds after its SIGTERM; absent: never
        bool newOneStarts;                  // the manager's start runs a collector
        std::string failure;                // empty: installed
    };
    const Case cases[] = {
        {"a tick that waits 12 s", 12.0, true, ""},
        {"a tick that waits 12 s, and the new collector does not run", 12.0, false,
         "Could not start the collector: no collector was running 5 seconds after it was started"},
        {"it never lets go", std::nullopt, true,
         "The running collector (pid 4321) has not let go of the history database 30 seconds after it was asked to "
         "stop, so the new one was not started. Install again in a moment."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        rig.writeDesktop("/old/QuarnAgent");
        rig.pretendCollector(4321, {"/old/QuarnAgent", "run"});
        test::writeFile(rig.pidFile(), "4321");
        rig.stopsAfter(4321, c.letsGoAfter);
        bool startedWhileHeld = false;
        rig.systemctl.setHandler(serviceManager({}, false, [&] {
            startedWhileHeld = rig.holdsLock(4321);
            if (!c.newOneStarts) return;
            if (startedWhileHeld) {
                rig.collectorLogs("2026-01-05T10:00:01Z [ERROR] Collector failed to start: another collector (pid 4321) "
                                  "is using the database\n");
                return;
            }
            rig.pretendCollector(4500);
            test::writeFile(rig.pidFile(), "4500");
        }));

        if (c.failure.empty()) {
            EXPECT_NO_THROW(rig.installer.install(agentPath));
            EXPECT_EQ(rig.installer.status().pid, 4500);
            EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), "42");
        } else {
            EXPECT_EQ(installFailure(rig.installer, agentPath), c.failure);
            EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
        }
        EXPECT_FALSE(startedWhileHeld);
        EXPECT_TRUE(rig.terminated(4321));
        const auto calls = rig.systemctlCalls();
        const bool started = std::count(calls.begin(), calls.end(), "enable --now " + unitName) == 1;
        EXPECT_EQ(started, c.letsGoAfter.has_value());
        if (!c.letsGoAfter) {
            // Nothing was started, and the entry that was there stays for the next login.
            EXPECT_FALSE(fsys::exists(rig.unit()));
            EXPECT_EQ(login_entry::desktopEntryCommand(test::readFile(rig.desktop())),
                      (std::vector<std::string>{"/old/QuarnAgent", "run"}));
            EXPECT_NEAR(rig.clock.totalSlept(), AgentInstaller::stopLimitSeconds, 2 * AgentInstaller::pollSeconds);
        }
    }
}

// An install that fails removes what it wrote: no entry starts a broken
// collector at the next login, and nothing reads as installed.
TEST(AgentInstallTest, AFailedStartRemovesTheEntryItWrote) {
    struct Case {
        const char* label;
        FakeCommandRunner::Handler systemctl;
        std::string agent;
        std::string description;
        std::vector<std::string> lastCalls;  // the last systemctl runs
    };
    const Case cases[] = {
        {"the manager refuses the unit", serviceManager({"enable --now " + unitName}), agentPath,
         "Could not start the collector: systemctl --user enable --now " + unitName + ": Failed to enable unit: Unit file " +
             unitName + " does not exist.",
         {"enable --now " + unitName, "disable " + unitName, "daemon-reload"}},
        {"the program is missing", noServiceManager(), "/nowhere/QuarnAgent",
         "Could not start the collector: /nowhere/QuarnAgent: No such file or directory", {"show --property=Version"}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.systemctl.setHandler(c.systemctl);
        try {
            rig.installer.install(c.agent);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const ProcessActionError& error) {
            EXPECT_EQ(error.description(), c.description) << c.label;
        }
        EXPECT_FALSE(fsys::exists(rig.unit())) << c.label;
        EXPECT_FALSE(fsys::exists(rig.desktop())) << c.label;
        const auto calls = rig.systemctlCalls();
        ASSERT_GE(calls.size(), c.lastCalls.size()) << c.label;
        EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<std::ptrdiff_t>(c.lastCalls.size()), calls.end()),
                  c.lastCalls)
            << c.label;
        const auto status = rig.installer.status();
        EXPECT_FALSE(status.installed) << c.label;
        EXPECT_FALSE(status.hasEntry()) << c.label;
    }
}

TEST(AgentInstallTest, FileSystemErrorsComeBeforeTheStart) {
    struct Case {
        const char* label;
        std::function<void(const Rig&)> prepare;
        // The message the user sees: what failed, on which path, and why.
        std::function<std::string(const Rig&)> description;
    };
    const Case cases[] = {
        {"support folder cannot be made",
         [](const Rig& rig) { test::writeFile(Paths::supportDirectory(rig.folders), "a file in the way"); },
         [](const Rig& rig) {
             return "Could not create the folder " + Paths::supportDirectory(rig.folders).string() + ": ";
         }},
        {"autostart folder cannot be made", [](const Rig& rig) { test::writeFile(rig.folders.config, "a file"); },
         [](const Rig& rig) { return "Could not create the folder " + rig.folders.userAutostart().string() + ": "; }},
        {"a folder where the entry goes", [](const Rig& rig) { fsys::create_directories(rig.desktop()); },
         [](const Rig& rig) { return "Could not write the login entry " + rig.desktop().string() + ": "; }},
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
        // Nothing was started or stopped.
        EXPECT_EQ(rig.launchctl.calls(), std::vector<std::string>{"bootout gui/501/com.wendrill.agent"}) << c.label;
        for (const auto& call : rig.systemctlCalls()) EXPECT_EQ(call, "show --property=Version") << c.label;
        EXPECT_EQ(rig.clock.sleepCount(), 0) << c.label;
        EXPECT_FALSE(fsys::is_regular_file(rig.desktop())) << c.label;
        EXPECT_FALSE(fsys::exists(rig.unit())) << c.label;
    }
}

TEST(AgentInstallTest, FileSystemErrorsAreDescribedInTheChosenLanguage) {
    Rig rig;
    fsys::create_directories(rig.desktop());
    L10n::setLanguage(AppLanguage::chinese, false);
    std::string what;
    try {
        rig.installer.install(agentPath);
    } catch (const InstallFileError& error) {
        what = error.description();
    }
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(what, "无法写入登录启动项 " + rig.desktop().string() + "：Is a directory");
}

// ---- with the real collector ----

// The autostart path end to end, as it runs where there is no systemd:
// install leaves a running collector and an entry that starts this build's
// agent; removal ends the collector and the entry, and the status says so.
TEST(AgentCollectorTest, InstallStatusRemoveTable) {
    enum class Before { nothing, startedByHand, anotherProgramInPidFile, entryForAnotherAgent };
    const std::pair<const char*, Before> cases[] = {
        {"nothing before", Before::nothing},
        {"a collector started by hand", Before::startedByHand},
        {"agent.pid names another program", Before::anotherProgramInPidFile},
        {"an entry for another agent", Before::entryForAnotherAgent},
    };
    const std::string agent = QUARN_AGENT_BINARY;
    for (const auto& [label, before] : cases) {
        SCOPED_TRACE(label);
        RealRig rig;
        std::optional<ChildProcess> child;
        if (before == Before::startedByHand) {
            child.emplace("echo ready; exec '" + agent + "' run --interval 5");
            ASSERT_EQ(child->readLine(), "ready");
            ASSERT_TRUE(eventually([&] { return rig.installer.status().pid == child->pid(); }));
        }
        if (before == Before::anotherProgramInPidFile) {
            child.emplace("echo ready; exec sleep 60");
            ASSERT_EQ(child->readLine(), "ready");
            test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", std::to_string(child->pid()));
        }
        if (before == Before::entryForAnotherAgent) {
            test::writeFile(rig.desktop(),
                            *login_entry::desktopEntryText(AgentInstaller::loginProgram("/old/QuarnAgent", "/log")));
        }

        rig.installer.install(agent);

        ASSERT_TRUE(eventually([&] { return rig.installer.status().running; }));
        const auto status = rig.installer.status();
        EXPECT_TRUE(status.installed);
        EXPECT_EQ(status.plistPath, rig.desktop().string());
        EXPECT_EQ(login_entry::desktopEntryCommand(test::readFile(rig.desktop())),
                  (std::vector<std::string>{agent, "run"}));
        ASSERT_TRUE(status.pid);
        const int32_t collector = *status.pid;
        EXPECT_EQ(ProcessSource::system().executablePath(collector), agent);
        if (before == Before::startedByHand) {
            // Stopped by SIGTERM, it ended as a collector ends: status 0.
            EXPECT_NE(collector, child->pid());
            EXPECT_EQ(child->waitForEnd(), 0);
        }
        if (before == Before::anotherProgramInPidFile) {
            EXPECT_FALSE(child->tryReap());
        }

        rig.installer.uninstall();

        EXPECT_FALSE(fsys::exists(rig.desktop()));
        EXPECT_TRUE(eventually([&] { return RealRig::ended(collector); }));
        const auto after = rig.installer.status();
        EXPECT_FALSE(after.installed);
        EXPECT_FALSE(after.running);
        EXPECT_FALSE(after.hasEntry());
        if (before == Before::anotherProgramInPidFile) {
            EXPECT_FALSE(child->tryReap());
        }
    }
}

// Garbage where the database goes: the real collector exits at once, and
// the install says so in its words instead of claiming success, leaving no
// entry to fail again at every login.
TEST(AgentCollectorTest, ACollectorThatExitsAtOnceIsReportedWithItsReason) {
    RealRig rig;
    const fsys::path database = Paths::databaseURL(rig.folders);
    test::writeFile(database, std::string(4096, 'x'));

    const std::string description = installFailure(rig.installer, QUARN_AGENT_BINARY);

    EXPECT_EQ(description,
              "Could not start the collector: Could not open the history database " + database.string() +
                  ": file is not a database");
    EXPECT_FALSE(fsys::exists(rig.desktop()));
    const auto status = rig.installer.status();
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.hasEntry());
    EXPECT_EQ(status.lastFailure, "Could not open the history database " + database.string() + ": file is not a database");
    EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
}

// "Stop and remove" with nothing installed still ends a collector that was
// started by hand on this database.
TEST(AgentCollectorTest, RemovalStopsACollectorStartedByHand) {
    RealRig rig;
    const std::string agent = QUARN_AGENT_BINARY;
    ChildProcess mine("echo ready; exec '" + agent + "' run --interval 5");
    ASSERT_EQ(mine.readLine(), "ready");
    ASSERT_TRUE(eventually([&] { return rig.installer.status().pid == mine.pid(); }));

    rig.installer.uninstall();

    EXPECT_EQ(mine.waitForEnd(), 0);
    EXPECT_FALSE(rig.installer.status().running);
}

// ---- ensureCurrent ----

TEST(EnsureCurrentTest, Table) {
    struct Case {
        const char* label;
        std::optional<std::string> entryStarts;  // absent: no entry
        std::string build;
        std::optional<std::string> stored;
        bool reinstalls;
        std::optional<std::string> storedAfter;
    };
    const Case cases[] = {
        {"never installed", std::nullopt, "42", "41", false, "41"},
        {"never installed, nothing stored", std::nullopt, "42", std::nullopt, false, std::nullopt},
        {"build unknown", agentPath, "", "41", false, "41"},
        {"same build", agentPath, "42", "42", false, "42"},
        {"no build stored yet", agentPath, "42", std::nullopt, true, "42"},
        {"older build", agentPath, "42", "41", true, "42"},
        // The app moved or was replaced: the entry is pointed at this agent.
        {"another agent, same build", "/old/QuarnAgent", "42", "42", true, "42"},
        {"another agent, build unknown", "/old/QuarnAgent", "", std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        Rig rig("", nullptr, c.build);
        rig.managerStartsACollector();
        if (c.entryStarts) rig.writeUnit(*c.entryStarts);
        if (c.stored) rig.defaults.set(AgentInstaller::installedBuildKey, *c.stored);

        rig.installer.ensureCurrent(agentPath);

        const auto calls = rig.systemctlCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "enable --now " + unitName), c.reinstalls ? 1 : 0) << c.label;
        if (!c.reinstalls) {
            EXPECT_TRUE(calls.empty()) << c.label;
        }
        EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), c.storedAfter) << c.label;
        EXPECT_EQ(fsys::exists(rig.unit()), c.entryStarts.has_value()) << c.label;
        if (c.entryStarts) {
            EXPECT_EQ(login_entry::unitCommand(test::readFile(rig.unit()))[0], c.reinstalls ? agentPath : *c.entryStarts)
                << c.label;
        }
    }
}

// A start of the app decides nothing about how the collector starts at
// login: the entry stays of the kind it is, and a unit whose manager this
// start cannot reach (su -, sudo -u, ssh) is left alone with the collector
// it runs, and nothing is recorded, so a later start tries again.
TEST(EnsureCurrentTest, KeepsTheKindOfEntryAndLeavesAUnitItsManagerAlone) {
    {
        SCOPED_TRACE("a unit, the manager out of reach");
        Rig rig;
        rig.writeUnit(agentPath);
        const std::string unitText = test::readFile(rig.unit());
        rig.pretendCollector(4321);
        test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");

        rig.installer.ensureCurrent(agentPath);

        EXPECT_EQ(test::readFile(rig.unit()), unitText);
        EXPECT_FALSE(fsys::exists(rig.desktop()));
        EXPECT_EQ(rig.systemctlCalls(), std::vector<std::string>{"show --property=Version"});
        for (const auto& [pid, signal] : rig.signals.sent()) EXPECT_EQ(signal, ProcessSignal::probe);
        EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
        const auto status = rig.installer.status();
        EXPECT_TRUE(status.installed);
        EXPECT_EQ(status.pid, 4321);
    }
}

TEST(EnsureCurrentTest, AnAutostartEntryStaysOneWhereAManagerAnswers) {
    RealRig rig;
    rig.systemctl.setHandler(serviceManager());
    const std::string agent = QUARN_AGENT_BINARY;
    test::writeFile(rig.desktop(), *login_entry::desktopEntryText(AgentInstaller::loginProgram("/old/QuarnAgent", "/log")));

    rig.installer.ensureCurrent(agent);

    EXPECT_FALSE(fsys::exists(rig.folders.userSystemdUnits() / unitName));
    ASSERT_TRUE(fsys::exists(rig.desktop()));
    EXPECT_EQ(login_entry::desktopEntryCommand(test::readFile(rig.desktop())), (std::vector<std::string>{agent, "run"}));
    for (const auto& call : rig.systemctl.requests()) EXPECT_NE(words(call), "enable --now " + unitName);
    EXPECT_TRUE(rig.installer.status().running);
    EXPECT_EQ(rig.defaults.stringFor(AgentInstaller::installedBuildKey), "42");
}

// The same with the real collector: after an upgrade whose database is a
// folder, the entry still starts this build at the next login.
TEST(EnsureCurrentTest, AnUpgradeWhoseCollectorCannotOpenItsDatabaseKeepsItsEntry) {
    RealRig rig;
    const std::string agent = QUARN_AGENT_BINARY;
    fsys::create_directories(Paths::databaseURL(rig.folders));
    test::writeFile(rig.desktop(), *login_entry::desktopEntryText(AgentInstaller::loginProgram("/old/QuarnAgent", "/log")));

    rig.installer.ensureCurrent(agent);

    ASSERT_TRUE(fsys::exists(rig.desktop()));
    EXPECT_EQ(login_entry::desktopEntryCommand(test::readFile(rig.desktop())), (std::vector<std::string>{agent, "run"}));
    EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
    const auto status = rig.installer.status();
    EXPECT_TRUE(status.installed);
    EXPECT_FALSE(status.running);
    ASSERT_TRUE(status.lastFailure);
    EXPECT_TRUE(status.lastFailure->starts_with("Could not open the history database " +
                                                Paths::databaseURL(rig.folders).string()))
        << *status.lastFailure;
}

// An upgrade whose collector does not start keeps the entry it wrote, so
// that the next login and the next start of the app try again (no build is
// recorded, also when only the app's folder changed); the reason goes to the
// log as an error, and the status reads installed, not running, with the
// collector's own reason.
TEST(EnsureCurrentTest, AFailedUpgradeKeepsItsEntryAndLogsWhy) {
    const std::string reason = "Could not open the history database /x/quarn.sqlite: it is not a regular file";
    struct Case {
        const char* label;
        bool unit;                     // a unit and a manager that answers, else an autostart entry and none
        std::string stored;            // the build recorded before
        std::string agent;
        std::string logged;            // what the failed upgrade logs
        std::optional<std::string> lastFailure;
    };
    const Case cases[] = {
        {"the app moved; its collector cannot open the database", true, "42", agentPath,
         "[ERROR] agent upgrade failed: Could not start the collector: " + reason + "\n", reason},
        {"a new build; the autostart program is missing", false, "41", "/nowhere/QuarnAgent",
         "[ERROR] agent upgrade failed: Could not start the collector: /nowhere/QuarnAgent: No such file or directory\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rig rig;
        if (c.unit) {
            rig.writeUnit("/old/QuarnAgent");
            rig.systemctl.setHandler(serviceManager({}, false, [&] {
                rig.collectorLogs("2026-01-05T10:00:01Z [ERROR] Collector failed to start: " + reason + "\n");
            }));
        } else {
            rig.writeDesktop("/old/QuarnAgent");
        }
        rig.defaults.set(AgentInstaller::installedBuildKey, c.stored);
        const size_t logStart = fsys::exists(Paths::agentLogURL()) ? fsys::file_size(Paths::agentLogURL()) : 0;

        EXPECT_NO_THROW(rig.installer.ensureCurrent(c.agent));

        Log::flush();
        EXPECT_FALSE(rig.defaults.contains(AgentInstaller::installedBuildKey));
        EXPECT_NE(test::readFile(Paths::agentLogURL()).substr(logStart).find(c.logged), std::string::npos);
        const fsys::path entry = c.unit ? rig.unit() : rig.desktop();
        const std::string text = test::readFile(entry);
        EXPECT_EQ(c.unit ? login_entry::unitCommand(text) : login_entry::desktopEntryCommand(text),
                  (std::vector<std::string>{c.agent, "run"}));
        const auto calls = rig.systemctlCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "disable " + unitName), 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "stop " + unitName), c.unit ? 1 : 0);  // the old collector's

        AgentInstaller here({.folders = rig.folders,
                             .controller = rig.controller,
                             .defaults = rig.defaults,
                             .buildNumber = "42",
                             .session = *rig.session,
                             .agentPath = fsys::path(c.agent)});
        const auto status = here.status();
        EXPECT_TRUE(status.installed);
        EXPECT_FALSE(status.running);
        EXPECT_EQ(status.plistPath, entry.string());
        EXPECT_EQ(status.lastFailure, c.lastFailure);

        // The next start of the app tries again.
        rig.installer.ensureCurrent(c.agent);
        if (c.unit) {
            const auto again = rig.systemctlCalls();
            EXPECT_EQ(std::count(again.begin(), again.end(), "enable --now " + unitName), 2);
        }
    }
}

// ---- uninstall ----

TEST(UninstallTest, StopsThroughTheManagerAndDeletesEveryEntry) {
    Rig rig;
    rig.systemctl.setHandler(serviceManager({}, false));
    rig.makeLaunchAgentsFolder();
    rig.writeUnit(agentPath);
    rig.writeDesktop(agentPath);
    test::writeFile(rig.plist(), "<plist/>");

    rig.installer.uninstall();

    EXPECT_EQ(rig.systemctlCalls(), (std::vector<std::string>{"stop " + unitName, "disable " + unitName, "daemon-reload"}));
    EXPECT_FALSE(fsys::exists(rig.unit()));
    EXPECT_FALSE(fsys::exists(rig.desktop()));
    EXPECT_FALSE(fsys::exists(rig.plist()));
    const auto status = rig.installer.status();
    EXPECT_FALSE(status.installed);
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.hasEntry());
}

TEST(UninstallTest, SignalsOnlyACollectorOnThisDatabaseAndIgnoresFailures) {
    struct Case {
        const char* label;
        std::vector<std::string> arguments;  // of the process agent.pid names
        bool holdsLock;                      // of this database
        bool stopped;
    };
    const Case cases[] = {
        {"this database by default", {agentPath, "run"}, true, true},
        {"another build's agent", {"/else/QuarnAgent", "run", "--interval", "5"}, true, true},
        {"another database", {agentPath, "--db", "/tmp/other.sqlite"}, false, false},
        {"a program that took the number", {"/usr/bin/vim", "run"}, false, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.pretendCollector(4321, c.arguments, c.holdsLock);
        test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");
        EXPECT_NO_THROW(rig.installer.uninstall()) << c.label;
        const auto sent = rig.signals.sent();
        const bool terminated = std::find(sent.begin(), sent.end(), std::pair{4321, ProcessSignal::terminate}) != sent.end();
        EXPECT_EQ(terminated, c.stopped) << c.label;
        for (const auto& [pid, signal] : sent) {
            EXPECT_EQ(pid, 4321) << c.label;
            EXPECT_NE(signal, ProcessSignal::kill) << c.label;
        }
    }
    Rig withoutTools("", nullptr, "42", (test::sandbox() / "no-such-launchctl").string());
    withoutTools.systemctl.setHandler([](const CommandRequest&) { return FakeCommandRunner::notStarted(); });
    withoutTools.writeUnit(agentPath);
    EXPECT_NO_THROW(withoutTools.installer.uninstall());
    EXPECT_FALSE(fsys::exists(withoutTools.unit()));
}

// A collector that does not end after SIGTERM is waited for, within bounds.
TEST(UninstallTest, WaitsBoundedForTheCollectorToEnd) {
    Rig rig;
    rig.pretendCollector(4321);
    test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");
    rig.installer.uninstall();
    EXPECT_NEAR(rig.clock.totalSlept(), AgentInstaller::stopWaitSeconds, AgentInstaller::pollSeconds);
    EXPECT_TRUE(rig.installer.status().running);
}

// A stopping collector removes its PID file first and holds the database's
// lock until it has closed the database.
class PIDFileGoesFirst final : public SignalSender {
public:
    fsys::path pidFile;
    int send(int32_t, ProcessSignal signal) const override {
        std::error_code ignored;
        if (signal == ProcessSignal::terminate) fsys::remove(pidFile, ignored);
        return 0;
    }
};

// A collector started while the old one still holds the lock would find the
// database in use and exit: the wait lasts until the lock is let go.
TEST(UninstallTest, WaitsUntilTheCollectorLetsGoOfTheDatabase) {
    PIDFileGoesFirst sender;
    Rig rig("", &sender);
    rig.pretendCollector(4321);
    sender.pidFile = Paths::supportDirectory(rig.folders) / "agent.pid";
    test::writeFile(sender.pidFile, "4321");

    rig.installer.uninstall();

    EXPECT_FALSE(fsys::exists(sender.pidFile));
    EXPECT_NEAR(rig.clock.totalSlept(), AgentInstaller::stopWaitSeconds, AgentInstaller::pollSeconds);
}

// ---- the earlier product ----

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

// The collector's own reason for its last failure: the newest line that
// says it failed to start or had to stop, unless it started since.
TEST(AgentStatusTest, TheCollectorsLastFailureFromItsLog) {
    const std::string failed = "2026-01-05T10:00:00Z [ERROR] Collector failed to start: file is not a database\n";
    const std::string stopped = "2026-01-05T10:01:00Z [ERROR] Collector stopped: the database was replaced\n";
    const std::string started = "2026-01-05T10:02:00Z [INFO] Collector started pid=42 interval=60s db=/x\n";
    const std::string other = "2026-01-05T10:03:00Z [ERROR] Tick failed: disk full\n";
    struct Case {
        const char* label;
        std::string log;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"a failed start", failed, "file is not a database"},
        {"the newest counts", failed + stopped, "the database was replaced"},
        {"started since", failed + started, std::nullopt},
        {"failed after a start", started + failed, "file is not a database"},
        {"other errors are not the collector's reason", started + other, std::nullopt},
        {"its copy on standard error", "[quarn] Collector failed to start: file is not a database\n", std::nullopt},
        {"an empty reason", "2026-01-05T10:00:00Z [ERROR] Collector failed to start: \n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AgentInstaller::collectorFailure(c.log), c.failure) << c.label;

    Rig rig;
    rig.collectorLogs(std::string(70 * 1024, '#') + "\n" + failed);
    EXPECT_EQ(rig.installer.status().lastFailure, "file is not a database");
}

TEST(AgentStatusTest, NothingInstalledNothingRunning) {
    Rig rig;
    const auto status = rig.installer.status();
    EXPECT_FALSE(status.installed);
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(status.pid);
    EXPECT_FALSE(status.lastFlush);
    // No entry, so no entry's path.
    EXPECT_FALSE(status.hasEntry());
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
        rig.pretendCollector(4321);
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

TEST(AgentStatusTest, RealCollectorChildRunsUntilItEnds) {
    ChildSignalSender signals;
    RealRig rig(signals);
    ChildProcess child("echo ready; exec '" + std::string(QUARN_AGENT_BINARY) + "' run --interval 5");
    ASSERT_EQ(child.readLine(), "ready");
    signals.allow(child);
    const AgentInstaller& installer = rig.installer;

    ASSERT_TRUE(eventually([&] { return installer.status().pid == child.pid(); }));

    signals.send(child.pid(), ProcessSignal::kill);
    child.waitForEnd();
    EXPECT_FALSE(installer.status().running);
}

// Status only counts a live collector on this database, whatever agent.pid says.
TEST(AgentStatusTest, AProcessIsTheCollectorOnlyWhileItHoldsThisDatabasesLock) {
    struct Case {
        const char* label;
        std::string path;   // the process's executable
        bool holdsLock;     // of this database
        int32_t state;      // 3 sleeping, 5 zombie
        bool counts;
    };
    const Case cases[] = {
        {"this database", agentPath, true, 3, true},
        {"another build's agent", "/b/QuarnAgent", true, 3, true},
        {"a collector of another database", agentPath, false, 3, false},
        {"another program", "/usr/bin/vim", false, 3, false},
        {"another program holding the file", "/usr/bin/vim", true, 3, false},
        {"named like it but not it", "/usr/bin/QuarnAgent2", true, 3, false},
        {"a zombie", agentPath, true, 5, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.pretendCollector(4321, {c.path, "run"}, c.holdsLock);
        rig.processes.update(4321, [&](FakeProcess& p) { p.entry.state = c.state; });
        test::writeFile(Paths::supportDirectory(rig.folders) / "agent.pid", "4321");
        const auto status = rig.installer.status();
        EXPECT_EQ(status.pid.has_value(), c.counts) << c.label;
        EXPECT_EQ(status.running, c.counts) << c.label;
    }
}

TEST(AgentStatusTest, TheCollectorRunsUntilItEnds) {
    Rig rig;
    rig.pretendCollector(4321);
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

// The last clean stop: the newest "agent_stop" event, whatever else the
// event table holds; absent without one or without the table.
TEST(AgentStatusTest, ReadsTheCollectorsLastCleanStop) {
    Rig rig;
    const auto database = Paths::databaseURL(rig.folders);
    writeDatabase(database, "100");
    EXPECT_FALSE(rig.installer.status().lastStop);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE event (id INTEGER PRIMARY KEY, ts INTEGER NOT NULL, kind TEXT NOT NULL, "
                           "payload TEXT);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(rig.installer.status().lastStop);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO event (ts, kind) VALUES (90, 'agent_start'), (95, 'agent_stop'), "
                           "(120, 'agent_stop'), (130, 'agent_start'), (140, 'terminate');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const auto status = rig.installer.status();
    EXPECT_EQ(status.lastStop, 120);
    EXPECT_EQ(status.lastFlush, 100);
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
        rig.pretendCollector(4321);
        rig.writeDesktop(agentPath);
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
