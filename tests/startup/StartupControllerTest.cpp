/*
 * Checks StartupController's disable, enable and quit, first for launchd user agents and then, in
 * the Linux fixture, for autostart entries and systemd user units. launchctl and systemctl are
 * reached through FakeCommandRunner handlers or through scripted fake programs whose calls are
 * recorded as "[arg][arg]" strings. Signals go through ScriptedSignalSender into a
 * ProcessController built over the fake process table, identity and clock. The identity has
 * effective uid 0, real uid 501 and its own pid 4242, so launchctl domains read gui/501 and pid
 * 4242 is refused as the collector itself. Failures arrive as StartupController::Failure or
 * ProcessActionError and are caught by describe and quitError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "kit/control/ProcessController.h"
#include "kit/startup/StartupController.h"
#include "platform/FileSystem.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "startup/StartupFixtures.h"

namespace quarn {
namespace {

using Failure = StartupController::Failure;

// Records signals; the process survives SIGTERM for `probesAlive` probes,
// and each kind of signal can be made to fail.
class ScriptedSignalSender final : public SignalSender {
public:
    // Every signal is recorded first. terminate and kill return the configured codes. A probe
    // answers "gone" once probesAlive is 0, and otherwise answers "alive" and counts down; for
    // example, 2 gives two "alive" answers and then "gone". A value of -1 never counts down.
    int send(int32_t pid, ProcessSignal signal) const override {
        std::lock_guard lock(mutex_);
        sent_.emplace_back(pid, signal);
        switch (signal) {
            case ProcessSignal::terminate: return terminateError;
            case ProcessSignal::kill: return killError;
            case ProcessSignal::probe:
                if (probesAlive == 0) return signal_errors::noSuchProcess();
                if (probesAlive > 0) --probesAlive;
                return 0;
            default: return 0;
        }
    }
    // Only the kinds, in sending order, for checking escalation sequences.
    std::vector<ProcessSignal> signals() const {
        std::lock_guard lock(mutex_);
        std::vector<ProcessSignal> kinds;
        for (const auto& [pid, signal] : sent_) kinds.push_back(signal);
        return kinds;
    }
    std::vector<int32_t> pids() const {
        std::lock_guard lock(mutex_);
        std::vector<int32_t> all;
        for (const auto& [pid, signal] : sent_) all.push_back(pid);
        return all;
    }

    int terminateError = 0;
    int killError = 0;
    // Mutable because send is const; tests set it before the controller starts probing, and send
    // decrements it under the lock.
    mutable int probesAlive = 0;  // -1: never ends

private:
    // Guards sent_ and the countdown inside send, so readers see a consistent record.
    mutable std::mutex mutex_;
    mutable std::vector<std::pair<int32_t, ProcessSignal>> sent_;
};

// The path is derived from the label, so a label with a space gives a path with a space; the
// enable test relies on this.
StartupItem userAgent(std::string label = "com.example.agent") {
    StartupItem item;
    item.label = std::move(label);
    item.path = "/Users/me/Library/LaunchAgents/" + item.label + ".plist";
    item.scope = StartupScope::userAgent;
    item.program = "/Applications/Example.app/Contents/MacOS/agent";
    item.owner = "Example";
    return item;
}

class StartupControllerTest : public testing::Test {
protected:
    test::TempDir tmp;
    FakeIdentity identity{0, 501, 4242};  // effective root, real user 501
    FakeCommandRunner runner;
    ScriptedSignalSender signals;
    FakeProcessSource processes;
    FakeClock clock;
    // Process control over the fakes above; quits go through it.
    const ProcessController controller = controllerOver(signals, processes);

    // Process control that signals through `sender` and reads `source`,
    // with the fixture's identity and clock.
    ProcessController controllerOver(const SignalSender& sender, const ProcessSource& source) const {
        return ProcessController({.signalSender = sender, .processes = source, .identity = identity, .clock = clock,
                                  .runner = runner, .launchctlPath = "/fake/launchctl"});
    }
    // Bundles the fixture's runner and identity with the given process control, so a test can quit
    // through its own signal sender.
    StartupController::Context context(const ProcessController& over) const {
        return {.runner = runner, .identity = identity, .controller = over, .launchctl = "/fake/launchctl"};
    }
    StartupController::Context context() const { return context(controller); }
    // Arguments of every launchctl run, each run as "[a][b]".
    std::vector<std::string> runs() const {
        std::vector<std::string> lines;
        for (const auto& request : runner.requests()) {
            std::string line;
            for (const auto& argument : request.arguments) line += "[" + argument + "]";
            lines.push_back(line);
        }
        return lines;
    }
    // A process of the item's program, owned by the effective user.
    void running(int32_t pid, std::string path, uint32_t uid = 0) {
        FakeProcess process;
        // The short name is cut to 15 characters, like the name a process table may report; the
        // entry's uid defaults to the effective root.
        process.entry = {pid, 1, uid, shortNameOf(path), 1'700'000'000, 3};
        process.path = path;
        process.arguments = {path};
        processes.add(std::move(process));
    }
    static std::string shortNameOf(const std::string& path) {
        // For example, an 18-character file name keeps its first 15 characters, and a shorter one
        // is unchanged.
        return startup_item::lastPathComponent(path).substr(0, 15);
    }
};

// Any exception other than Failure propagates; "(no failure)" is returned when the operation
// completes.
std::string describe(const std::function<void()>& operation, Failure::Kind* kind = nullptr) {
    try {
        operation();
    } catch (const Failure& failure) {
        if (kind != nullptr) *kind = failure.kind();
        return failure.description();
    }
    return "(no failure)";
}

// The refusal or failure a quit throws, if any.
std::optional<ProcessActionError> quitError(const StartupItem& item, const StartupController::Context& context) {
    try {
        StartupController::quit(item, context);
    } catch (const ProcessActionError& error) {
        return error;
    }
    return std::nullopt;
}

// The refusal comes before any command runs for every non-user scope and for both operations.
TEST_F(StartupControllerTest, OnlyUserAgentsCanBeChanged) {
    runner.setHandler([](const CommandRequest&) { return FakeCommandRunner::exited(0, ""); });
    for (auto scope : {StartupScope::globalAgent, StartupScope::daemon, StartupScope::systemAgent,
                       StartupScope::systemDaemon}) {
        SCOPED_TRACE(std::string(startup_scope::rawValue(scope)));
        StartupItem item = userAgent();
        item.scope = scope;
        for (const auto& operation : std::vector<std::function<void()>>{
                 [&] { StartupController::disable(item, context()); },
                 [&] { StartupController::enable(item, context()); }}) {
            // Starts from a different kind so that the check for notEditable proves describe
            // actually set it.
            Failure::Kind kind = Failure::Kind::launchctl;
            EXPECT_EQ(describe(operation, &kind), "Only your own login entries and services can be changed here.");
            EXPECT_EQ(kind, Failure::Kind::notEditable);
        }
    }
    EXPECT_TRUE(runner.requests().empty());
}

// A bootout failure is ignored, and the disable still runs in the real user's gui domain.
TEST_F(StartupControllerTest, DisableBootsOutThenDisablesInTheRealUsersDomain) {
    test::FakeLaunchctl launchctl(tmp / "bin");
    // Not loaded: bootout fails, and that does not matter.
    launchctl.answer("bootout", "", 3, "Boot-out failed: 3: No such process\n");
    launchctl.answer("disable", "");
    const StartupController::Context real{.identity = identity, .launchctl = launchctl.program()};
    EXPECT_NO_THROW(StartupController::disable(userAgent(), real));
    // The domain uses the real uid 501, not the effective root uid 0.
    EXPECT_EQ(launchctl.calls(), (std::vector<std::string>{"[bootout][gui/501/com.example.agent]",
                                                           "[disable][gui/501/com.example.agent]"}));
}

TEST_F(StartupControllerTest, EnableEnablesThenBootstrapsThePropertyList) {
    test::FakeLaunchctl launchctl(tmp / "bin");
    // Already loaded: bootstrap fails, and that does not matter.
    launchctl.answer("enable", "");
    launchctl.answer("bootstrap", "", 5, "Bootstrap failed: 5: Input/output error\n");
    const StartupController::Context real{.identity = identity, .launchctl = launchctl.program()};
    // A label with a space must stay a single argument in the service target and in the plist
    // path.
    StartupItem item = userAgent("com.example.with space");
    EXPECT_NO_THROW(StartupController::enable(item, real));
    EXPECT_EQ(launchctl.calls(),
              (std::vector<std::string>{"[enable][gui/501/com.example.with space]",
                                        "[bootstrap][gui/501][/Users/me/Library/LaunchAgents/com.example.with space.plist]"}));

    // A failed enable loads nothing and says why.
    test::FakeLaunchctl failing(tmp / "bin2");
    // Surrounding blanks and newlines are trimmed from the error text before it becomes the
    // description.
    failing.answer("enable", "", 1, "  Could not enable service: Operation not permitted\n\n");
    const StartupController::Context failingContext{.identity = identity, .launchctl = failing.program()};
    EXPECT_EQ(describe([&] { StartupController::enable(item, failingContext); }),
              "Could not enable service: Operation not permitted");
    // The failed enable stops the sequence, so no bootstrap follows.
    EXPECT_EQ(failing.calls(), std::vector<std::string>{"[enable][gui/501/com.example.with space]"});
}

// Nonempty, decodable stderr becomes the description after trimming. Otherwise "launchctl <verb>
// failed" is used, and stdout is never used. A timeout gives "launchctl timed out", and a program
// that never started gives its path and the start error.
TEST_F(StartupControllerTest, FailureTexts) {
    // A run ended by signal 9 with status -1: its empty stderr yields the generic text.
    auto killed = FakeCommandRunner::exited(0, "");
    killed.signal = 9;
    killed.status = -1;
    struct Case {
        std::string what;
        bool disable;            // else enable
        CommandResult result;    // of the disable or enable run
        std::string description;
    };
    const std::vector<Case> cases{
        {"disable error text", true, FakeCommandRunner::exited(1, "", "\tDisable failed: 1\r\n"), "Disable failed: 1"},
        {"disable silent", true, FakeCommandRunner::exited(1, "printed on stdout"), "launchctl disable failed"},
        {"disable blank error", true, FakeCommandRunner::exited(2, "", " \n \n"), "launchctl disable failed"},
        {"disable undecodable error", true, FakeCommandRunner::exited(2, "", "\xff\xfe"), "launchctl disable failed"},
        {"disable killed", true, killed, "launchctl disable failed"},
        {"disable timed out", true, FakeCommandRunner::timedOut(), "launchctl timed out"},
        {"disable not started", true, FakeCommandRunner::notStarted("No such file or directory"),
         "/fake/launchctl: No such file or directory"},
        {"enable error text", false, FakeCommandRunner::exited(1, "", "nope\n"), "nope"},
        {"enable silent", false, FakeCommandRunner::exited(1, ""), "launchctl enable failed"},
        {"enable timed out", false, FakeCommandRunner::timedOut(), "launchctl timed out"},
        {"enable not started", false, FakeCommandRunner::notStarted("Permission denied"),
         "/fake/launchctl: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the verb's own result varies; the bootout before a disable always times out here.
        FakeCommandRunner local([&](const CommandRequest& request) {
            // The bootout before a disable fails in every way too; it never counts.
            if (request.arguments.at(0) == "bootout") return FakeCommandRunner::timedOut();
            return c.result;
        });
        StartupController::Context ctx{.runner = local, .identity = identity, .launchctl = "/fake/launchctl"};
        Failure::Kind kind = Failure::Kind::notEditable;
        const auto description = describe(
            [&] { c.disable ? StartupController::disable(userAgent(), ctx) : StartupController::enable(userAgent(), ctx); },
            &kind);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(kind, Failure::Kind::launchctl);
        const auto requests = local.requests();
        // A disable always makes two runs, bootout and disable, even when the bootout fails.
        ASSERT_EQ(requests.size(), c.disable ? 2u : 1u);  // a failed enable runs no bootstrap
        for (const auto& request : requests) {
            EXPECT_EQ(request.program, "/fake/launchctl");
            // Each run uses a 4-second limit by default, captures stderr and keeps it apart from
            // stdout.
            EXPECT_EQ(request.timeoutSeconds, 4.0);
            EXPECT_TRUE(request.captureError);
            EXPECT_FALSE(request.mergeOutput);
        }
    }
}

TEST_F(StartupControllerTest, HangingLaunchctlTimesOut) {
    test::FakeLaunchctl launchctl(tmp / "bin");
    launchctl.hang("disable");
    const StartupController::Context real{.identity = identity, .launchctl = launchctl.program(),
                                          .timeoutSeconds = 0.3};
    EXPECT_EQ(describe([&] { StartupController::disable(userAgent(), real); }), "launchctl timed out");
    // Two calls: the bootout ran before the disable that hung.
    EXPECT_EQ(launchctl.calls().size(), 2u);
}

TEST_F(StartupControllerTest, WithoutLaunchctlEveryChangeFails) {
    const std::string missing = (tmp / "no" / "launchctl").string();
    const StartupController::Context ctx{.identity = identity, .launchctl = missing};
    // The expected text is the missing path followed by the text for error code 2.
    const std::string expected = missing + ": " + fs::errorText(2);
    EXPECT_EQ(describe([&] { StartupController::disable(userAgent(), ctx); }), expected);
    EXPECT_EQ(describe([&] { StartupController::enable(userAgent(), ctx); }), expected);
    // Only on a machine without the configured launchctl does the default context fail, and then
    // with the launchctl kind.
    if (!std::filesystem::exists(build::launchctlPath)) {
        const StartupController::Context configured{.identity = identity};
        Failure::Kind kind = Failure::Kind::notEditable;
        EXPECT_NE(describe([&] { StartupController::disable(userAgent(), configured); }, &kind), "(no failure)");
        EXPECT_EQ(kind, Failure::Kind::launchctl);
    }
}

// Without a running PID, quit reads no process data, sends nothing and never sleeps.
TEST_F(StartupControllerTest, QuitWithoutPIDDoesNothing) {
    EXPECT_EQ(quitError(userAgent(), context()), std::nullopt);
    EXPECT_TRUE(signals.signals().empty());
    EXPECT_EQ(processes.entryReads + processes.pathReads + processes.argumentReads, 0);
    EXPECT_EQ(clock.sleepCount(), 0);
}

TEST_F(StartupControllerTest, QuitTerminatesAndEscalates) {
    StartupItem item = userAgent();
    item.runningPID = 812;
    running(812, item.program);

    // The first probe already reports the process gone, so no sleep happens between SIGTERM and
    // the check.
    signals.probesAlive = 0;  // gone at the first check
    EXPECT_EQ(quitError(item, context()), std::nullopt);
    EXPECT_EQ(signals.signals(), (std::vector<ProcessSignal>{ProcessSignal::terminate, ProcessSignal::probe}));
    EXPECT_EQ(clock.sleepCount(), 0);

    ScriptedSignalSender stubborn;
    // Every probe says alive, so quit escalates to SIGKILL.
    stubborn.probesAlive = -1;  // ignores SIGTERM
    const ProcessController overStubborn = controllerOver(stubborn, processes);
    EXPECT_EQ(quitError(item, context(overStubborn)), std::nullopt);
    const auto sent = stubborn.signals();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), ProcessSignal::terminate);
    EXPECT_EQ(sent.back(), ProcessSignal::kill);
    // Before SIGKILL there are 25 probes and 5.0 seconds of fake sleep in total, and every signal
    // goes to pid 812.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), ProcessSignal::probe), 25);
    EXPECT_DOUBLE_EQ(clock.totalSlept(), 5.0);
    for (int32_t pid : stubborn.pids()) EXPECT_EQ(pid, 812);
}

TEST_F(StartupControllerTest, QuitChecksThePIDStillRunsTheItemsProgram) {
    struct Case {
        std::string what;
        std::string program;
        FakeProcess process;  // pid 900 unless absent
        bool present;
        bool signalled;
        std::string error;    // description of what the quit throws; empty when it throws nothing
    };
    // uid 0 matches the effective user, so only the program check decides whether the process is
    // signalled.
    const auto proc = [](std::optional<std::string> path, std::vector<std::string> arguments, std::string shortName) {
        FakeProcess process;
        process.entry = {900, 1, 0, std::move(shortName), 1'700'000'000, 3};
        process.path = std::move(path);
        process.arguments = std::move(arguments);
        return process;
    };
    const std::vector<Case> cases{
        {"same executable", "/opt/tool/bin/agent", proc("/opt/tool/bin/agent", {}, "agent"), true, true, ""},
        {"program is a link to the executable", "/usr/local/bin/redis-server",
         proc("/usr/local/Cellar/redis/7/bin/redis-server", {}, "redis-server"), true, true, ""},
        {"script run by its interpreter", "/Users/me/bin/sync.sh",
         proc("/bin/sh", {"/bin/sh", "/Users/me/bin/sync.sh"}, "sync.sh"), true, true, ""},
        {"only a cut short name readable", "/Applications/Docker.app/Contents/MacOS/com.docker.backend",
         proc(std::nullopt, {}, "com.docker.back"), true, true, ""},
        // Our own check cannot tell; process control's name check then finds
        // nothing of the item's name in the process and treats it as gone.
        {"nothing readable", "/opt/tool/bin/agent", proc(std::nullopt, {}, ""), true, false,
         "pid 900 does not exist."},
        {"no program to compare", "", proc("/usr/bin/other", {"/usr/bin/other"}, "other"), true, false,
         "pid 900 does not exist."},
        {"PID reused by another program", "/opt/tool/bin/agent",
         proc("/usr/bin/other", {"/usr/bin/other", "--flag"}, "other"), true, false, ""},
        // Reused by another user's program: left alone, not refused.
        {"PID reused by another user's program", "/opt/tool/bin/agent",
         [&] {
             auto process = proc("/usr/sbin/other", {"/usr/sbin/other"}, "other");
             process.entry.uid = 502;
             return process;
         }(),
         true, false, ""},
        {"short name alone differs", "/opt/tool/bin/agent", proc(std::nullopt, {}, "agentd"), true, false, ""},
        {"process gone", "/opt/tool/bin/agent", proc(std::nullopt, {}, ""), false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessSource source;
        if (c.present) source.add(c.process);
        ScriptedSignalSender sender;
        StartupItem item = userAgent();
        item.program = c.program;
        item.runningPID = 900;
        const ProcessController over = controllerOver(sender, source);
        const auto error = quitError(item, context(over));
        EXPECT_EQ(error ? error->description() : "", c.error);
        EXPECT_EQ(!sender.signals().empty(), c.signalled);
    }
}

// probesAlive -1 keeps the process alive so the SIGKILL case is reached.
TEST_F(StartupControllerTest, QuitRefusalsAndFailedSignals) {
    using Kind = ProcessActionError::Kind;
    struct Case {
        std::string what;
        int32_t pid;
        std::string program;
        uint32_t uid;
        int terminateError;
        int killError;
        Kind kind;
        std::string description;
    };
    const std::vector<Case> cases{
        {"launchd's PID", 1, "/sbin/launchd", 0, 0, 0, Kind::protectedProcess,
         "pid 1 is a critical system process; refusing to act"},
        {"PID 0", 0, "/opt/x", 0, 0, 0, Kind::protectedProcess, "pid 0 is a critical system process; refusing to act"},
        {"this program", 4242, "/opt/quarn", 0, 0, 0, Kind::protectedProcess,
         "the collector itself is a critical system process; refusing to act"},
        {"protected name", 300, "/System/Library/PrivateFrameworks/SkyLight.framework/Resources/WindowServer", 0, 0,
         0, Kind::protectedProcess, "WindowServer is a critical system process; refusing to act"},
        {"protected Linux name", 304, "/usr/lib/systemd/systemd", 0, 0, 0, Kind::protectedProcess,
         "systemd is a critical system process; refusing to act"},
        {"another user's process", 301, "/opt/x", 502, 0, 0, Kind::notPermitted,
         "This process belongs to uid 502; the current user cannot stop it"},
        {"SIGTERM refused", 302, "/opt/x", 0, signal_errors::notPermitted(), 0, Kind::failed,
         "SIGTERM failed: " + fs::errorText(signal_errors::notPermitted())},
        {"SIGKILL fails", 303, "/opt/x", 0, 0, signal_errors::noSuchProcess(), Kind::failed,
         "SIGKILL failed: " + fs::errorText(signal_errors::noSuchProcess())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessSource source;
        FakeProcess process;
        process.entry = {c.pid, 1, c.uid, shortNameOf(c.program), 1'700'000'000, 3};
        process.path = c.program;
        source.add(process);
        ScriptedSignalSender sender;
        sender.terminateError = c.terminateError;
        sender.killError = c.killError;
        sender.probesAlive = -1;
        StartupItem item = userAgent();
        // A system daemon scope shows that quit, unlike enable and disable, applies no scope
        // check.
        item.scope = StartupScope::systemDaemon;  // quitting has no scope check
        item.program = c.program;
        item.runningPID = c.pid;
        const ProcessController over = controllerOver(sender, source);
        const auto error = quitError(item, context(over));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        EXPECT_EQ(error->description(), c.description);
        // A refusal comes before any signal.
        const bool refused = c.terminateError == 0 && c.killError == 0;
        EXPECT_EQ(sender.signals().empty(), refused);
    }
}

// ---- Autostart entries and user services ----

class LinuxStartupControlTest : public StartupControllerTest {
protected:
    // One system folder and only the GNOME desktop; tool is on the search path as in the entry
    // tests.
    LinuxStartupControlTest() {
        folders.configDirs = {tmp / "etc" / "xdg"};
        session.currentDesktops = {"GNOME"};
        session.searchPath = (tmp / "bin").string();
        test::writeScript(tmp / "bin" / "tool", "exit 0\n");
    }
    Folders folders = Folders::under(tmp.path());
    DesktopSession session;
    test::FakeSystemctl systemctl;

    // The runner is the fake systemctl's, so anything sent through the fixture's runner, such as
    // launchctl, would show in runner.requests().
    StartupController::Context linux() const {
        return {.runner = systemctl.runner(), .identity = identity, .controller = controller,
                .launchctl = "/fake/launchctl", .folders = folders, .session = session,
                .systemctl = "/fake/systemctl"};
    }
    // A userAgent item points into the user autostart folder; any other scope points at the system
    // autostart folder.
    StartupItem autostart(const std::string& id, StartupScope scope = StartupScope::userAgent) const {
        StartupItem item;
        item.label = id;
        item.path = ((scope == StartupScope::userAgent ? folders.userAutostart() : tmp / "etc" / "xdg" / "autostart") /
                     id).string();
        item.scope = scope;
        item.program = (tmp / "bin" / "tool").string();
        item.source = StartupSource::autostart;
        item.hasLoginSwitch = true;
        return item;
    }
    // A user unit: its scope is systemAgent, and switchable sets hasLoginSwitch.
    static StartupItem unit(const std::string& name, bool switchable = true) {
        StartupItem item;
        item.label = name;
        item.path = "/usr/lib/systemd/user/" + name;
        item.scope = StartupScope::systemAgent;
        item.program = "/usr/bin/x";
        item.source = StartupSource::userUnit;
        item.hasLoginSwitch = switchable;
        return item;
    }
    static std::string entry(const std::string& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n" + extra;
    }
};

// Disabling writes a hidden override and enabling removes it. Neither systemctl nor launchctl
// runs, and the system file stays as written.
TEST_F(LinuxStartupControlTest, AutostartEntryIsSwitchedAndReadBack) {
    const auto global = tmp / "etc" / "xdg" / "autostart" / "tool.desktop";
    test::writeFile(global, entry());
    const StartupItem item = autostart("tool.desktop", StartupScope::globalAgent);
    EXPECT_EQ(describe([&] { StartupController::disable(item, linux()); }), "(no failure)");
    EXPECT_EQ(test::readFile(folders.userAutostart() / "tool.desktop"), entry("Hidden=true\n"));
    EXPECT_EQ(describe([&] { StartupController::enable(item, linux()); }), "(no failure)");
    EXPECT_FALSE(std::filesystem::exists(folders.userAutostart() / "tool.desktop"));
    EXPECT_EQ(test::readFile(global), entry());
    EXPECT_TRUE(systemctl.calls().empty());
    EXPECT_TRUE(runner.requests().empty()) << "no launchctl for an autostart entry";
}

TEST_F(LinuxStartupControlTest, AChangeThatDidNotTakeIsAFailure) {
    // The system entry is hidden itself, and the user's override has no
    // command of its own: enabling writes the override without Hidden, which
    // is no entry at all, so nothing starts at login.
    test::writeFile(tmp / "etc" / "xdg" / "autostart" / "off.desktop", entry("Hidden=true\n"));
    test::writeFile(folders.userAutostart() / "off.desktop", "[Desktop Entry]\nHidden=true\n");
    Failure::Kind kind = Failure::Kind::notEditable;
    // After writing, the entry is read back; because it would still not start, the change is
    // reported with the failed kind.
    EXPECT_EQ(describe([&] { StartupController::enable(autostart("off.desktop"), linux()); }, &kind),
              "off.desktop is still disabled at login.");
    EXPECT_EQ(kind, Failure::Kind::failed);

    // An entry that does not start in this desktop cannot be enabled here; nothing is written.
    test::writeFile(folders.userAutostart() / "kde.desktop", entry("OnlyShowIn=KDE;\n"));
    EXPECT_EQ(describe([&] { StartupController::enable(autostart("kde.desktop"), linux()); }),
              "kde.desktop does not start in this desktop session (OnlyShowIn or NotShowIn).");
    EXPECT_EQ(test::readFile(folders.userAutostart() / "kde.desktop"), entry("OnlyShowIn=KDE;\n"));
}

// After a zero-status enable or disable, the unit file state is read back with show. "enabled" and
// "disabled" confirm the matching change, a state that contradicts the change reports "still
// enabled" or "still disabled", and any other state cannot confirm. A nonzero status returns the
// trimmed stderr and skips show.
TEST_F(LinuxStartupControlTest, ServicesAreSwitchedWithSystemctlAndReadBack) {
    struct Case {
        std::string what;
        bool enable;
        std::string stateAfter;   // what show reports afterwards
        int status = 0;           // of enable or disable
        std::string error = {};
        std::string failure = "(no failure)";
    };
    const std::vector<Case> cases{
        {"disabled", false, "disabled"},
        {"enabled", true, "enabled"},
        // Enabled for every user by the administrator: a user's disable changes nothing.
        {"still enabled", false, "enabled", 0, "", "x.service is still enabled at login."},
        {"still disabled", true, "masked", 0, "", "x.service is still disabled at login."},
        {"state unknown", false, "static", 0, "", "The change to x.service could not be confirmed."},
        {"refused", false, "enabled", 1, "Failed to disable unit: Unit file x.service does not exist.\n",
         "Failed to disable unit: Unit file x.service does not exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeSystemctl local;
        local.answer(c.enable ? "enable" : "disable", "", c.status, c.error);
        local.answer("show", "UnitFileState=" + c.stateAfter + "\n");
        const StartupController::Context withLocal{.runner = local.runner(), .identity = identity,
                                                   .controller = controller, .launchctl = "/fake/launchctl",
                                                   .folders = folders, .session = session,
                                                   .systemctl = "/fake/systemctl"};
        const StartupItem item = unit("x.service");
        EXPECT_EQ(describe([&] {
                      c.enable ? StartupController::enable(item, withLocal) : StartupController::disable(item, withLocal);
                  }),
                  c.failure);
        // The "--" separator keeps a unit name from being read as an option.
        std::vector<std::string> expected{std::string("[--user][") + (c.enable ? "enable" : "disable") + "][--][x.service]"};
        if (c.status == 0) expected.push_back("[--user][show][-p][UnitFileState][--no-pager][--][x.service]");
        EXPECT_EQ(local.calls(), expected);
    }
}

TEST_F(LinuxStartupControlTest, ItemsWithoutALoginSwitchAreRefused) {
    Failure::Kind kind = Failure::Kind::failed;
    // Without a login switch the item is refused before systemctl runs, with the notEditable kind.
    EXPECT_EQ(describe([&] { StartupController::disable(unit("static.service", false), linux()); }, &kind),
              "This item cannot be enabled or disabled here.");
    EXPECT_EQ(kind, Failure::Kind::notEditable);
    EXPECT_TRUE(systemctl.calls().empty());
}

TEST_F(LinuxStartupControlTest, QuittingAServiceStopsItThroughItsManager) {
    StartupItem item = unit("x.service");
    // No running PID: nothing to stop, so systemctl is not called.
    StartupController::quit(item, linux());
    EXPECT_TRUE(systemctl.calls().empty()) << "not running: nothing to stop";

    item.runningPID = 812;
    StartupController::quit(item, linux());
    // A running unit is stopped through systemctl --user stop, never by a signal from process
    // control.
    EXPECT_EQ(systemctl.calls(), std::vector<std::string>{"[--user][stop][--][x.service]"});
    EXPECT_TRUE(signals.signals().empty()) << "the manager stops it; no signal from us";

    systemctl.answer("stop", "", 1, "Failed to stop x.service: Access denied\n");
    // The stop's stderr becomes the description, without its trailing newline.
    EXPECT_EQ(describe([&] { StartupController::quit(item, linux()); }), "Failed to stop x.service: Access denied");

    // An autostart entry's process is stopped by process control.
    StartupItem entryItem = autostart("tool.desktop");
    entryItem.runningPID = 813;
    running(813, entryItem.program);
    // An autostart entry has no manager, so its process gets SIGTERM through process control.
    EXPECT_EQ(quitError(entryItem, linux()), std::nullopt);
    EXPECT_EQ(signals.signals().front(), ProcessSignal::terminate);
}

}  // namespace
}  // namespace quarn
