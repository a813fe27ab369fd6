/*
 * Tests the process controller's guards and actions: which names and PIDs are protected, how a
 * target is checked before any signal, how terminate escalates from SIGTERM through probes to
 * SIGKILL, how a batch counts stopped, skipped and surviving processes, pause and resume, and
 * restarts through launchctl or the user's systemd manager. Each test builds a Rig of fakes and
 * hands the controller one signal sender: a ScriptedSignalSender for pretend processes, a
 * ChildSignalSender for real children the test started, or the recorder that must stay empty when
 * a refusal is expected. The fake clock records sleeps instead of taking them, so waits become
 * exact counts and sums.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

#include "control/ControlTestSupport.h"
#include "kit/control/ProcessController.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "kit/text/L10n.h"
#include "platform/CriticalProcesses.h"
#include "platform/FileSystem.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "platform/fakes/RecordingSignalSender.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using test::ChildProcess;
using test::ChildSignalSender;
using test::FakeLaunchctl;
using test::ScriptedSignalSender;
using test::TempDir;
using Target = ScriptedSignalSender::Target;
using Sent = std::vector<std::pair<int32_t, ProcessSignal>>;

// The fake identity's uid; a sample or table entry with any other uid belongs to another user, and
// "gui/501" in the launchctl cases is built from it.
constexpr uint32_t me = 501;
// The controller's own PID as the fake identity reports it; guardTarget and canManage refuse it as
// "the collector itself".
constexpr int32_t ownPID = 4242;

// Builds a table entry owned by `uid`, with its executable under /usr/bin. The short name is cut
// to 15 bytes as the kernel keeps it, so an 18-byte name is stored as its first 15 bytes while the
// path keeps the whole name. State 3 is what every helper uses for a running process; tables that
// want a zombie set 5. startSecond keeps its default, which the guard table relies on matching a
// sampled start of 0.
FakeProcess ownProcess(int32_t pid, const std::string& name, uint32_t uid = me) {
    FakeProcess process;
    process.entry.pid = pid;
    process.entry.uid = uid;
    process.entry.shortName = name.substr(0, 15);
    process.entry.state = 3;
    process.path = "/usr/bin/" + name;
    return process;
}

// Builds a sample the way the live sampler would report it; key.startedAt keeps its default unless
// a test sets it, as the batch tests do for a later run of the same PID.
ProcessSample sample(int32_t pid, const std::string& name, uint32_t uid = me, int32_t state = 3) {
    ProcessSample s;
    s.key.pid = pid;
    s.uid = uid;
    s.name = name;
    s.state = state;
    return s;
}

// The system's text for the error number a sender returns for a missing process, so expected
// descriptions read "SIGTERM failed: " followed by exactly what the controller formats.
std::string noSuchProcess() { return fs::errorText(signal_errors::noSuchProcess()); }

// The controller with fakes everywhere; each test swaps in what it needs.
struct Rig {
    // Same value as uid and gid, and ownPID as the process ID, so the controller treats uid `me`
    // as the current user and refuses ownPID.
    FakeIdentity identity{me, me, ownPID};
    FakeProcessSource processes;
    // The sender passed when a test expects a refusal; its sent() list must stay empty, proving
    // the refusal came before any signal.
    RecordingSignalSender recorder;
    // Sleeps are recorded, not taken: sleepCount and totalSlept show how the controller paced its
    // polling without slowing the test.
    FakeClock clock;
    FakeCommandRunner runner;

    // Builds a new controller over the rig's fakes on each call, so the process table, clock and
    // runner are shared by every controller made from one rig. The launchctl and systemctl paths
    // lead nowhere; only the fake runner sees them, and the systemd tests check that requests name
    // the systemctl path.
    ProcessController with(const SignalSender& signals) const {
        return ProcessController({.signalSender = signals,
                                  .processes = processes,
                                  .identity = identity,
                                  .clock = clock,
                                  .runner = runner,
                                  .launchctlPath = "/nonexistent/launchctl",
                                  .systemctlPath = "/nonexistent/systemctl"});
    }
    // Runs a real launchctl program (a fake script) and records signals.
    ProcessController withLaunchctl(const std::string& program) const {
        // Uses the system command runner so the fake launchctl script really runs; the systemctl
        // path keeps its default, as these tests never reach systemd.
        return ProcessController({.signalSender = recorder,
                                  .processes = processes,
                                  .identity = identity,
                                  .clock = clock,
                                  .runner = CommandRunner::system(),
                                  .launchctlPath = program});
    }
};

// The echo marks the script as ready and `exec` replaces the shell with sleep, so the PID the test
// holds is the sleeping process. In the second script TERM is set to ignored before exec, and an
// ignored disposition is kept across exec, so only SIGKILL ends that child.
constexpr const char* exitsOnSigterm = "echo ready; exec sleep 60";
constexpr const char* ignoresSigterm = "trap '' TERM; echo ready; exec sleep 60";

// Starts a child, waits until its script is ready, lists it in the rig's
// process table as "sleep" and lets `signals` reach it.
std::unique_ptr<ChildProcess> startChild(const char* script, Rig& rig, ChildSignalSender& signals) {
    // Waiting for "ready" means the trap, if any, is already set; a SIGTERM sent earlier could end
    // a child meant to ignore it.
    auto child = std::make_unique<ChildProcess>(script);
    EXPECT_EQ(child->readLine(), "ready");
    // Listed under "sleep", the name the tests pass, so the controller's name check finds the
    // expected program at this PID.
    rig.processes.add(ownProcess(child->pid(), "sleep"));
    // Compares pointers, which works because callers pass the constants themselves; it tells the
    // sender whether SIGTERM ends this child and so whether to reap it after sending.
    signals.allow(*child, script != ignoresSigterm);
    return child;
}

// What the live sampler would have seen of a child running "exec sleep":
// its key and name, once the exec is done (2 s at most).
ProcessSample sampledSleep(const ChildProcess& child) {
    // Polls the real table up to 2000 times, 1 ms apart, until the executable's file name is
    // "sleep", so the sample is taken after the exec and not while the PID still runs the shell;
    // after the last look it goes on regardless.
    const ProcessSource& real = ProcessSource::system();
    for (int look = 0; look < 2000; ++look) {
        const auto path = real.executablePath(child.pid());
        if (path && std::filesystem::path(*path).filename() == "sleep") break;
        ::usleep(1000);
    }
    ProcessSample s = sample(child.pid(), "sleep");
    // The start second comes from the real table, so the key matches this run of the PID; value()
    // throws if the process is already gone.
    s.key.startedAt = real.process(child.pid()).value().startSecond;
    return s;
}

// Runs `action` and returns the ProcessActionError it throws.
template <typename Action>
std::optional<ProcessActionError> thrownBy(Action action) {
    // Returns nullopt when `action` returns normally; exceptions of any other type escape and fail
    // the test.
    try {
        action();
    } catch (const ProcessActionError& error) {
        return error;
    }
    return std::nullopt;
}

// ---- names ----

TEST(ProtectedNamesTest, HoldTheMacNamesAndTheLinuxProcessesOfTheSameRoles) {
    // Every listed name must be present: the macOS session and system daemons and the Linux init,
    // display, login and message-bus processes that play the same roles.
    const auto& names = ProcessController::protectedNames();
    for (const char* name : {"launchd", "kernel_task", "WindowServer", "loginwindow", "securityd", "logind",
                             "opendirectoryd", "powerd", "notifyd", "systemd", "init", "Xorg", "Xwayland",
                             "Xvfb", "Xvnc", "Xtigervnc", "Xephyr", "gnome-shell", "kwin_wayland", "gdm", "sddm", "lightdm", "systemd-logind",
                             "dbus-daemon", "dbus-broker"}) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    // Exact comparison: another spelling is an ordinary process.
    EXPECT_FALSE(names.contains("windowserver"));
    // A trailing space makes another name, as lower case does above: membership is exact string
    // equality.
    EXPECT_FALSE(names.contains("Xorg "));
}

// A sample names a process by its executable's file name, or by the kernel's
// 15-byte short name when the path cannot be read: both forms must be listed.
TEST(ProtectedNamesTest, LongLinuxNamesAreAlsoListedAsTheKernelCutsThem) {
    // For each critical name longer than 15 bytes its first 15 bytes must also be protected; a
    // 20-byte name, for example, is also listed as the 15 bytes the kernel keeps as its short
    // name.
    const auto& names = ProcessController::protectedNames();
    for (std::string_view name : critical_processes::names()) {
        EXPECT_FALSE(name.empty());
        if (name.size() > 15) {
            EXPECT_TRUE(names.contains(std::string(name.substr(0, 15)))) << name;
        }
    }
}

// The table shows how nameMatches decides: a known path's file name matches, the short name
// matches with or without a path, and a name longer than 15 bytes matches its 15-byte cut.
// "systemd-logind2" is exactly 15 bytes, so it is not cut and "systemd-logind" does not match. A
// "pid 700" name matches any entry, and a path whose file name differs does not veto a matching
// short name.
TEST(NameMatchesTest, Table) {
    struct Case {
        const char* label;
        const char* name;
        const char* shortName;
        std::optional<std::string> path;
        bool expected;
    };
    const Case cases[] = {
        {"executable file name", "Safari", "Safari", "/Applications/Safari.app/Contents/MacOS/Safari", true},
        {"short name when no path", "sleep", "sleep", std::nullopt, true},
        {"file name longer than the short name", "gnome-session-binary", "gnome-session-b",
         "/usr/libexec/gnome-session-binary", true},
        {"cut short name without a path", "gnome-session-binary", "gnome-session-b", std::nullopt, true},
        {"short name below the cut is not a prefix", "systemd-logind2", "systemd-logind", std::nullopt, false},
        {"sample without a name of its own", "pid 700", "bash", "/usr/bin/bash", true},
        {"another program", "Safari", "bash", "/usr/bin/bash", false},
        {"another program without a path", "Safari", "bash", std::nullopt, false},
        {"same short name after an exec", "python3", "python3", "/usr/bin/python3.11", true},
    };
    for (const auto& c : cases) {
        // Only the PID and short name are set: nameMatches is given the requested name, this entry
        // and the path, nothing else.
        ProcessEntry entry;
        entry.pid = 700;
        entry.shortName = c.shortName;
        EXPECT_EQ(ProcessController::nameMatches(c.name, entry, c.path), c.expected) << c.label;
    }
}

// ---- canManage and guardTarget ----

TEST(CanManageTest, Table) {
    // canManage decides from the sample alone, without the process table or any signal. The rows
    // show it wants uid `me`, a PID above 1 (PID 2 passes), not ownPID, a state other than 5, and
    // a name outside the protected set; state 4 still passes.
    struct Case {
        const char* label;
        ProcessSample sample;
        bool expected;
    };
    const Case cases[] = {
        {"own process", sample(700, "Safari"), true},
        {"own stopped process", sample(700, "Safari", me, 4), true},
        {"PID 2", sample(2, "kthreadd2"), true},
        {"other user", sample(700, "Safari", 0), false},
        {"PID 0", sample(0, "kernel"), false},
        {"PID 1", sample(1, "init1"), false},
        {"negative PID", sample(-1, "x"), false},
        {"this program", sample(ownPID, "Quarn"), false},
        {"zombie", sample(700, "Safari", me, 5), false},
        {"macOS protected name", sample(700, "WindowServer"), false},
        {"Linux display server", sample(700, "Xorg"), false},
        {"Linux message bus", sample(700, "dbus-daemon"), false},
        {"protected names compare exactly", sample(700, "windowserver"), true},
    };
    Rig rig;
    const auto controller = rig.with(rig.recorder);
    // One controller serves every row because canManage keeps no state.
    for (const auto& c : cases) EXPECT_EQ(controller.canManage(c.sample), c.expected) << c.label;
    // Deciding never signals anything.
    EXPECT_TRUE(rig.recorder.sent().empty());
}

// The rows trace guardTarget's order: PIDs below 2 and ownPID are refused by number, protected
// names by name even with no table entry, then the table decides. No entry at all is allowed, as
// for an unreadable process of another user; a readable one of another uid is notPermitted; a
// different name or a later start means the sampled process no longer exists.
TEST(GuardTargetTest, Table) {
    using Kind = ProcessActionError::Kind;
    struct Case {
        const char* label;
        int32_t pid;
        const char* name;
        std::optional<FakeProcess> process;  // what the process table says about the PID
        std::optional<Kind> kind;            // absent: allowed
        std::string description;
        // Set only where the caller has a sample's start time; then a table entry starting at
        // another second counts as a different process.
        std::optional<int64_t> startedAt = std::nullopt;  // the sample's start time, when the caller has one
    };
    const Case cases[] = {
        {"PID 0", 0, "kernel_task", std::nullopt, Kind::protectedProcess,
         "pid 0 is a critical system process; refusing to act"},
        {"PID 1", 1, "launchd", std::nullopt, Kind::protectedProcess,
         "pid 1 is a critical system process; refusing to act"},
        {"negative PID", -7, "x", std::nullopt, Kind::protectedProcess,
         "pid -7 is a critical system process; refusing to act"},
        {"this program", ownPID, "Quarn", ownProcess(ownPID, "Quarn"), Kind::protectedProcess,
         "the collector itself is a critical system process; refusing to act"},
        {"protected name", 300, "WindowServer", ownProcess(300, "WindowServer"), Kind::protectedProcess,
         "WindowServer is a critical system process; refusing to act"},
        {"Linux login manager", 300, "gdm3", std::nullopt, Kind::protectedProcess,
         "gdm3 is a critical system process; refusing to act"},
        {"other user, readable", 700, "cupsd", ownProcess(700, "cupsd", 0), Kind::notPermitted,
         "This process belongs to uid 0; the current user cannot stop it"},
        {"other user, unreadable", 700, "cupsd", std::nullopt, std::nullopt, ""},
        {"own process", 700, "Safari", ownProcess(700, "Safari"), std::nullopt, ""},
        {"PID handed on to another program", 700, "Safari", ownProcess(700, "bash"), Kind::failed,
         "pid 700 does not exist."},
        {"PID handed on to another user's program", 700, "Safari", ownProcess(700, "cron", 0), Kind::failed,
         "pid 700 does not exist."},
        {"PID handed on to a later run of the same program", 700, "Safari", ownProcess(700, "Safari"), Kind::failed,
         "pid 700 does not exist.", 1'700'000'000},
        {"the sampled process itself", 700, "Safari", ownProcess(700, "Safari"), std::nullopt, "", 0},
    };
    for (const auto& c : cases) {
        // A fresh rig per row, so one row's table entry cannot answer for the next.
        Rig rig;
        if (c.process) rig.processes.add(*c.process);
        const auto controller = rig.with(rig.recorder);
        // A bare PID skips the start-time comparison; a ProcKey adds it, as the last two rows show
        // with the same table entry refused at one start second and allowed at 0.
        const ProcessController::Target target =
            c.startedAt ? ProcessController::Target(ProcKey{c.pid, *c.startedAt}) : ProcessController::Target(c.pid);
        const auto error = thrownBy([&] { controller.guardTarget(target, c.name); });
        ASSERT_EQ(error.has_value(), c.kind.has_value()) << c.label;
        if (error) {
            EXPECT_EQ(error->kind(), *c.kind) << c.label;
            EXPECT_EQ(error->description(), c.description) << c.label;
            // what() carries the same text as description(), so callers that only see
            // std::exception get the full message.
            EXPECT_STREQ(error->what(), c.description.c_str()) << c.label;
        }
        // Refused or allowed, the guard itself sends nothing.
        EXPECT_TRUE(rig.recorder.sent().empty()) << c.label;
    }
}

// ---- terminate ----

TEST(TerminateTest, RealChildren) {
    using S = ProcessSignal;
    struct Case {
        const char* label;
        const char* script;
        double wait;
        std::vector<ProcessSignal> actions;
        int endSignal;
    };
    const Case cases[] = {
        {"exits on SIGTERM", exitsOnSigterm, 5.0, {S::terminate}, SIGTERM},
        {"ignores SIGTERM", ignoresSigterm, 1.0, {S::terminate, S::kill}, SIGKILL},
    };
    for (const auto& c : cases) {
        Rig rig;
        ChildSignalSender signals;
        const auto child = startChild(c.script, rig, signals);

        // terminate returns true in both rows: one child ends by SIGTERM, the other only after
        // SIGKILL.
        EXPECT_TRUE(rig.with(signals).terminate(child->pid(), "sleep", c.wait)) << c.label;

        EXPECT_EQ(signals.actionsSentTo(child->pid()), c.actions) << c.label;
        // waitForEnd reaps and returns the signal that ended the child, confirming which signal
        // actually did it.
        EXPECT_EQ(child->waitForEnd(), c.endSignal) << c.label;
        // Killed only once the whole wait has passed.
        if (c.endSignal == SIGKILL) {
            // With SIGTERM ignored the controller pauses until the full wait (1.0 s) is used
            // before sending SIGKILL.
            EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), c.wait) << c.label;
        } else {
            // The sender reaps the polite child during send(), so the first probe already finds it
            // gone and no pause is taken.
            EXPECT_EQ(rig.clock.sleepCount(), 0) << c.label;
        }
    }
}

// Each row traces the probe loop against scripted answers. endsOnTerm(1): the first probe finds
// the process, one pause, the second probe finds it gone. ignoresTerm with 0.6 s: three probes and
// three pauses use up the wait, consistent with the 0.2 s pause the batch tests measure, then
// SIGKILL follows with no probe after it. A zero or negative wait sends SIGKILL straight after
// SIGTERM without probing.
TEST(TerminateTest, PollingTable) {
    using S = ProcessSignal;
    struct Case {
        const char* label;
        Target target;
        double wait;
        Sent sent;
        int sleeps;
    };
    const Case cases[] = {
        {"gone at the first check", Target::endsOnTerm(0), 5.0, {{700, S::terminate}, {700, S::probe}}, 0},
        {"ends within the first pause", Target::endsOnTerm(1), 5.0,
         {{700, S::terminate}, {700, S::probe}, {700, S::probe}}, 1},
        {"ignores SIGTERM", Target::ignoresTerm(), 0.6,
         {{700, S::terminate}, {700, S::probe}, {700, S::probe}, {700, S::probe}, {700, S::kill}}, 3},
        {"no wait: SIGKILL at once, unchecked", Target::endsOnTerm(0), 0.0,
         {{700, S::terminate}, {700, S::kill}}, 0},
        {"negative wait", Target::endsOnTerm(0), -1.0, {{700, S::terminate}, {700, S::kill}}, 0},
    };
    for (const auto& c : cases) {
        Rig rig;
        // The table lists PID 700 as "worker" so the guard accepts the name passed to terminate.
        rig.processes.add(ownProcess(700, "worker"));
        ScriptedSignalSender signals;
        signals.add(700, c.target);
        EXPECT_TRUE(rig.with(signals).terminate(700, "worker", c.wait)) << c.label;
        EXPECT_EQ(signals.sent(), c.sent) << c.label;
        EXPECT_EQ(rig.clock.sleepCount(), c.sleeps) << c.label;
    }
}

TEST(TerminateTest, AChildLeftUnreapedHasEndedAndIsNotKilled) {
    Rig rig;
    ChildSignalSender signals;
    const ProcessSource& real = ProcessSource::system();
    ChildProcess child(exitsOnSigterm);
    ASSERT_EQ(child.readLine(), "ready");
    // reaps is false: after SIGTERM the child is waited for but left a zombie, as a process whose
    // parent has not yet reaped it.
    signals.allow(child, true, false);
    // The key carries the child's real start second, so the guard compares against this exact run.
    const ProcKey key = sampledSleep(child).key;
    // The real table answers the ownership check, so the identity is ours too.
    const auto controller = ProcessController({.signalSender = signals,
                                               .processes = real,
                                               .identity = Identity::system(),
                                               .clock = rig.clock,
                                               .runner = rig.runner,
                                               .launchctlPath = "/nonexistent/launchctl"});

    // The real table shows the child as ended (a zombie) at the first check, so the controller
    // takes no pause and sends no SIGKILL although the PID still exists.
    EXPECT_TRUE(controller.terminate(key, "sleep", 5.0));

    EXPECT_EQ(signals.actionsSentTo(child.pid()), std::vector{ProcessSignal::terminate});
    EXPECT_EQ(rig.clock.sleepCount(), 0);
    // The destructor would also reap it; waitForEnd does so here to confirm SIGTERM ended it.
    EXPECT_EQ(child.waitForEnd(), SIGTERM);
}

TEST(TerminateTest, FailedSignalsThrowWithTheSystemsText) {
    Rig rig;
    rig.processes.add(ownProcess(700, "worker"));
    {
        ScriptedSignalSender signals;
        // SIGTERM itself fails with the missing-process error, so terminate throws a failed error
        // and stops there.
        signals.add(700, Target::endsOnTerm().failing(ProcessSignal::terminate, signal_errors::noSuchProcess()));
        const auto error = thrownBy([&] { rig.with(signals).terminate(700, "worker", 5.0); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ProcessActionError::Kind::failed);
        EXPECT_EQ(error->description(), "SIGTERM failed: " + noSuchProcess());
        // Only the failed SIGTERM was sent: no probe or SIGKILL follows a failed signal.
        EXPECT_EQ(signals.sent().size(), 1u);
    }
    {
        ScriptedSignalSender signals;
        signals.add(700, Target::ignoresTerm().failing(ProcessSignal::kill, signal_errors::notPermitted()));
        // Wait 0 means SIGKILL is sent right after the accepted SIGTERM; its notPermitted error is
        // reported with SIGKILL's name.
        const auto error = thrownBy([&] { rig.with(signals).terminate(700, "worker", 0.0); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description(), "SIGKILL failed: " + fs::errorText(signal_errors::notPermitted()));
    }
}

TEST(TerminateTest, RefusalComesBeforeAnySignal) {
    Rig rig;
    // PID 700 is listed as "bash", so asking for it as another program fails the name check.
    rig.processes.add(ownProcess(700, "bash"));
    for (const auto& [pid, name] : std::vector<std::pair<int32_t, std::string>>{
             {1, "launchd"}, {0, "x"}, {ownPID, "Quarn"}, {300, "WindowServer"}, {700, "Safari"}}) {
        EXPECT_THROW(rig.with(rig.recorder).terminate(pid, name, 5.0), ProcessActionError) << pid;
    }
    // All five refusals happen before any signal.
    EXPECT_TRUE(rig.recorder.sent().empty());
}

// The user confirms an action on a process that has ended since it was
// sampled; its PID now belongs to a later run of the same program.
TEST(PidReusedTest, EverySingleActionRefusesALaterProcessOfTheSameName) {
    // The sampled run's key; each rig lists PID 700 as the same program started 90 s later.
    const ProcKey sampled{700, 1'700'000'000};
    const std::pair<const char*, std::function<void(const ProcessController&)>> actions[] = {
        {"stop", [&](const ProcessController& c) { c.terminate(sampled, "worker", 5.0); }},
        {"pause", [&](const ProcessController& c) { c.pause(sampled, "worker"); }},
        {"resume", [&](const ProcessController& c) { c.resume(sampled, "worker"); }},
        {"restart without a label", [&](const ProcessController& c) { c.restart(sampled, "worker", std::nullopt); }},
    };
    for (const auto& [label, act] : actions) {
        Rig rig;
        FakeProcess later = ownProcess(700, "worker");
        later.entry.startSecond = sampled.startedAt + 90;
        rig.processes.add(later);
        const auto error = thrownBy([&] { act(rig.with(rig.recorder)); });
        ASSERT_TRUE(error) << label;
        EXPECT_EQ(error->kind(), ProcessActionError::Kind::failed) << label;
        // All four actions report the reused PID as gone, and none of them signals the later
        // process.
        EXPECT_EQ(error->description(), "pid 700 does not exist.") << label;
        EXPECT_TRUE(rig.recorder.sent().empty()) << label;
    }
}

// ---- batch ----

TEST(TerminateBatchTest, OutcomeTable) {
    // Outcome counts: terminated is targets that ended, skipped is samples refused or already
    // gone, failedPIDs lists those still alive after SIGKILL.
    struct Case {
        const char* label;
        std::vector<std::pair<ProcessSample, std::optional<Target>>> samples;  // absent: no such process
        double wait;
        ProcessController::BatchOutcome expected;
        std::vector<int32_t> killed;
    };
    // In the first row 701 ends at its first probe, 702 after two probes that find it alive, PID 1
    // is skipped, 703 ignores SIGTERM and ends by SIGKILL, and 704 survives SIGKILL: three
    // terminated, one skipped, only 704 failed, and SIGKILL went to 703 and 704.
    const Case cases[] = {
        {"three stop, one refused, one survives SIGKILL",
         {{sample(701, "a"), Target::endsOnTerm(0)},
          {sample(702, "b"), Target::endsOnTerm(2)},
          {sample(1, "launchd"), std::nullopt},
          {sample(703, "c"), Target::ignoresTerm()},
          {sample(704, "d"), Target::survivesKill()}},
         4.0,
         {.terminated = 3, .skipped = 1, .failedPIDs = {704}},
         {703, 704}},
        {"every target ends in time",
         {{sample(701, "a"), Target::endsOnTerm(0)}, {sample(702, "b"), Target::endsOnTerm(3)}},
         4.0,
         {.terminated = 2, .skipped = 0, .failedPIDs = {}},
         {}},
        {"survivors are listed in target order",
         {{sample(709, "z"), Target::survivesKill()},
          {sample(705, "y"), Target::survivesKill()}},
         0.5,
         {.terminated = 0, .skipped = 0, .failedPIDs = {709, 705}},
         {709, 705}},
        {"refused: other user, zombie, this program, protected name",
         {{sample(701, "a", 0), std::nullopt},
          {sample(702, "b", me, 5), std::nullopt},
          {sample(ownPID, "Quarn"), std::nullopt},
          {sample(703, "loginwindow"), std::nullopt},
          {sample(704, "d"), Target::endsOnTerm(0)}},
         4.0,
         {.terminated = 1, .skipped = 4, .failedPIDs = {}},
         {}},
    };
    for (const auto& c : cases) {
        Rig rig;
        ScriptedSignalSender signals;
        std::vector<ProcessSample> samples;
        for (const auto& [s, target] : c.samples) {
            samples.push_back(s);
            // Only samples with a scripted target get a pretend process; the rig's table stays
            // empty here, so the batch works from the samples' own fields.
            if (target) signals.add(s.pid(), *target);
        }
        const auto outcome = rig.with(signals).terminateBatch(samples, c.wait);
        EXPECT_EQ(outcome.terminated, c.expected.terminated) << c.label;
        EXPECT_EQ(outcome.skipped, c.expected.skipped) << c.label;
        EXPECT_EQ(outcome.failedPIDs, c.expected.failedPIDs) << c.label;
        std::vector<int32_t> killed;
        for (const auto& [pid, signal] : signals.sent()) {
            if (signal == ProcessSignal::kill) killed.push_back(pid);
            // However a row ends, PID 1 and the controller's own PID never receive any signal,
            // probes included.
            EXPECT_TRUE(pid != 1 && pid != ownPID) << c.label;
        }
        EXPECT_EQ(killed, c.killed) << c.label;
    }
}

TEST(TerminateBatchTest, EverySampleRefusedReturnsAtOnce) {
    Rig rig;
    const auto outcome =
        rig.with(rig.recorder).terminateBatch({sample(0, "kernel_task"), sample(1, "launchd"), sample(700, "x", 0)}, 4.0);
    EXPECT_EQ(outcome.terminated, 0);
    EXPECT_EQ(outcome.skipped, 3);
    EXPECT_TRUE(outcome.failedPIDs.empty());
    EXPECT_EQ(rig.clock.sleepCount(), 0);
    EXPECT_TRUE(rig.recorder.sent().empty());
}

TEST(TerminateBatchTest, PausesAfterTheKillStepEvenWhenAllEnded) {
    Rig rig;
    ScriptedSignalSender signals;
    signals.add(701, Target::endsOnTerm(0));
    // 701 ends at its first probe, yet one pause of 0.2 s after the kill step is still taken.
    rig.with(signals).terminateBatch({sample(701, "a")}, 4.0);
    EXPECT_EQ(rig.clock.sleepCount(), 1);
    EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 0.2);
}

TEST(TerminateBatchTest, NoWaitKillsEveryTargetRightAfterTheSigterms) {
    using S = ProcessSignal;
    Rig rig;
    ScriptedSignalSender signals;
    signals.add(701, Target::endsOnTerm(0));
    signals.add(702, Target::endsOnTerm(0));
    const auto outcome = rig.with(signals).terminateBatch({sample(701, "a"), sample(702, "b")}, 0.0);
    // With no wait every SIGTERM goes out first, then every SIGKILL in sample order, then the 0.2
    // s pause, then one probe each to count who ended.
    const Sent expected{{701, S::terminate}, {702, S::terminate}, {701, S::kill}, {702, S::kill},
                        {701, S::probe},     {702, S::probe}};
    EXPECT_EQ(signals.sent(), expected);
    EXPECT_EQ(outcome.terminated, 2);
    EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 0.2);
}

TEST(TerminateBatchTest, PidHandedOnSinceTheSampleIsSkippedUntouched) {
    Rig rig;
    // 701 now runs "bash" while it was sampled under another name, so the PID has been handed on;
    // 702 still matches.
    rig.processes.add(ownProcess(701, "bash"));
    rig.processes.add(ownProcess(702, "worker"));
    ScriptedSignalSender signals;
    signals.add(701, Target::endsOnTerm(0));
    signals.add(702, Target::endsOnTerm(0));
    const auto outcome = rig.with(signals).terminateBatch({sample(701, "Safari"), sample(702, "worker")}, 4.0);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_EQ(outcome.terminated, 1);
    // The handed-on PID gets no signal at all, not even a probe.
    for (const auto& [pid, signal] : signals.sent()) EXPECT_EQ(pid, 702);
}

// The process ends and its PID goes to a new process between two checks:
// the new process must not get the SIGKILL meant for the old one.
TEST(PidHandedOnTest, DuringTheWaitNothingIsKilled) {
    // At SIGTERM the hook lists PID 700 again, now as "bash": the scripted process still answers
    // probes, but the table says another program holds the PID.
    const auto handedOnAtSigterm = [](Rig& rig, ScriptedSignalSender& signals) {
        rig.processes.add(ownProcess(700, "worker"));
        signals.add(700, Target::ignoresTerm());
        signals.onSend([&rig](int32_t pid, ProcessSignal signal) {
            if (signal == ProcessSignal::terminate) rig.processes.add(ownProcess(pid, "bash"));
        });
    };
    {
        Rig rig;
        ScriptedSignalSender signals;
        handedOnAtSigterm(rig, signals);
        // terminate still returns true: the sampled process counts as ended once its PID shows
        // another program, so SIGKILL is withheld.
        EXPECT_TRUE(rig.with(signals).terminate(700, "worker", 0.4));
        for (const auto& [pid, signal] : signals.sent()) EXPECT_NE(signal, ProcessSignal::kill);
    }
    {
        Rig rig;
        ScriptedSignalSender signals;
        handedOnAtSigterm(rig, signals);
        // The batch counts the handed-on PID as terminated, not failed, and likewise never sends
        // SIGKILL.
        const auto outcome = rig.with(signals).terminateBatch({sample(700, "worker")}, 0.3);
        EXPECT_EQ(outcome.terminated, 1);
        EXPECT_TRUE(outcome.failedPIDs.empty());
        for (const auto& [pid, signal] : signals.sent()) EXPECT_NE(signal, ProcessSignal::kill);
    }
}

// A process that has exited is not "still running" because its parent has
// not reaped it yet, and one that had ended before the click was not
// stopped by the batch.
TEST(TerminateBatchTest, EndedProcessesAreNeitherSurvivorsNorStopped) {
    using S = ProcessSignal;
    Rig rig;
    ScriptedSignalSender signals;
    // Marks a PID as state 5 in the fake table, the state the tables use for a zombie.
    const auto zombie = [&rig](int32_t pid) { rig.processes.update(pid, [](FakeProcess& p) { p.entry.state = 5; }); };
    FakeProcess exitedBefore = ownProcess(701, "a");
    exitedBefore.entry.state = 5;
    rig.processes.add(exitedBefore);
    // 701 was a zombie before the click: skipped without any signal, its target never used.
    signals.add(701, Target::endsOnTerm(0));
    // 702 is gone altogether: its SIGTERM finds no process.
    FakeProcess laterRun = ownProcess(703, "c");
    // The table's PID 703 started 90 s after the sample's start second below, so it is a later run
    // and is skipped untouched.
    laterRun.entry.startSecond = 1'700'000'090;
    rig.processes.add(laterRun);
    signals.add(703, Target::endsOnTerm(0));
    rig.processes.add(ownProcess(704, "d"));
    // 704 ignores SIGTERM but turns into a zombie at it; its probes still find the PID, yet the
    // table shows it ended, so it is counted as terminated without SIGKILL.
    signals.add(704, Target::ignoresTerm());  // its probes answer: the kernel keeps the zombie
    rig.processes.add(ownProcess(705, "e"));
    // 705 survives SIGKILL as a live process would, but becomes a zombie at it, so it is
    // terminated and not listed as failed.
    signals.add(705, Target::survivesKill());
    signals.onSend([&](int32_t pid, ProcessSignal signal) {
        if ((pid == 704 && signal == S::terminate) || (pid == 705 && signal == S::kill)) zombie(pid);
    });
    ProcessSample c = sample(703, "c");
    c.key.startedAt = 1'700'000'000;

    const auto outcome = rig.with(signals).terminateBatch(
        {sample(701, "a"), sample(702, "b"), c, sample(704, "d"), sample(705, "e")}, 1.0);

    // Terminated are 704 and 705; skipped are 701, 702 and 703.
    EXPECT_EQ(outcome.terminated, 2);
    EXPECT_EQ(outcome.skipped, 3);
    EXPECT_TRUE(outcome.failedPIDs.empty());
    std::vector<std::pair<int32_t, ProcessSignal>> actions;
    for (const auto& sent : signals.sent()) {
        if (sent.second != S::probe) actions.push_back(sent);
    }
    // Only 702 (which finds no process), 704 and 705 got actions; 705 alone needed SIGKILL.
    EXPECT_EQ(actions, (Sent{{702, S::terminate}, {704, S::terminate}, {705, S::terminate}, {705, S::kill}}));
}

TEST(TerminateBatchTest, RealChildrenLeftUnreapedCountAsStopped) {
    Rig rig;
    ChildSignalSender signals;
    const ProcessSource& real = ProcessSource::system();
    // Uses the real process table so zombies and start times are what the kernel reports for these
    // children.
    const auto controller = ProcessController({.signalSender = signals,
                                               .processes = real,
                                               .identity = rig.identity,
                                               .clock = rig.clock,
                                               .runner = rig.runner,
                                               .launchctlPath = "/nonexistent/launchctl"});
    ChildProcess polite(exitsOnSigterm);
    ChildProcess stubborn(ignoresSigterm);
    ChildProcess exitedUnreaped(exitsOnSigterm);
    ChildProcess exitedReaped(exitsOnSigterm);
    for (ChildProcess* child : {&polite, &stubborn, &exitedUnreaped, &exitedReaped}) {
        ASSERT_EQ(child->readLine(), "ready");
        // reaps is false for every child, so each one that ends stays a zombie until the test
        // reaps it.
        signals.allow(*child, child != &stubborn, false);
    }
    std::vector<ProcessSample> samples;
    // Samples are taken before the two children are killed, as a list shown to the user before the
    // click.
    for (ChildProcess* child : {&polite, &stubborn, &exitedUnreaped, &exitedReaped}) samples.push_back(sampledSleep(*child));
    // Two of them end before the click, one of them already reaped.
    ::kill(exitedUnreaped.pid(), SIGKILL);
    // Waited for but not reaped: this child is a zombie when the batch sees it.
    exitedUnreaped.waitExited();
    ::kill(exitedReaped.pid(), SIGKILL);
    // Reaped: this PID has no process at all when the batch runs.
    exitedReaped.waitForEnd();

    const auto outcome = controller.terminateBatch(samples, 1.0);

    // polite and stubborn end during the batch and, though left unreaped, count as stopped; the
    // two ended before the batch are skipped.
    EXPECT_EQ(outcome.terminated, 2);
    EXPECT_EQ(outcome.skipped, 2);
    EXPECT_TRUE(outcome.failedPIDs.empty());
    EXPECT_EQ(signals.actionsSentTo(polite.pid()), std::vector{ProcessSignal::terminate});
    EXPECT_EQ(signals.actionsSentTo(stubborn.pid()), (std::vector{ProcessSignal::terminate, ProcessSignal::kill}));
    // The zombie from before the click gets no action at all.
    EXPECT_TRUE(signals.actionsSentTo(exitedUnreaped.pid()).empty());
    EXPECT_EQ(polite.waitForEnd(), SIGTERM);
    // Reaping now reports which signal ended each child.
    EXPECT_EQ(stubborn.waitForEnd(), SIGKILL);
}

TEST(TerminateBatchTest, RealChildrenEndBySigtermOrSigkill) {
    Rig rig;
    ChildSignalSender signals;
    const auto polite = startChild(exitsOnSigterm, rig, signals);
    const auto stubborn = startChild(ignoresSigterm, rig, signals);

    // PID 1 in the middle is skipped while the children around it are still handled.
    const auto outcome = rig.with(signals).terminateBatch(
        {sample(polite->pid(), "sleep"), sample(1, "launchd"), sample(stubborn->pid(), "sleep")}, 1.0);

    EXPECT_EQ(outcome.terminated, 2);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_TRUE(outcome.failedPIDs.empty());
    EXPECT_EQ(polite->waitForEnd(), SIGTERM);
    EXPECT_EQ(stubborn->waitForEnd(), SIGKILL);
    // Not even a probe reaches PID 1.
    for (const auto& [pid, signal] : signals.sent()) EXPECT_NE(pid, 1);
}

// ---- pause and resume ----

TEST(PauseResumeTest, StopsAndContinuesARealChild) {
    Rig rig;
    ChildSignalSender signals;
    const auto child = startChild(exitsOnSigterm, rig, signals);
    const auto controller = rig.with(signals);

    // pause sends SIGSTOP; waitStopped confirms the real child stopped.
    EXPECT_TRUE(controller.pause(child->pid(), "sleep"));
    EXPECT_TRUE(child->waitStopped());
    EXPECT_TRUE(controller.resume(child->pid(), "sleep"));
    // resume sends SIGCONT; waitContinued confirms the child runs again.
    EXPECT_TRUE(child->waitContinued());
    EXPECT_EQ(signals.actionsSentTo(child->pid()), (std::vector{ProcessSignal::stop, ProcessSignal::resume}));
}

TEST(PauseResumeTest, FailuresAndRefusals) {
    Rig rig;
    ScriptedSignalSender signals;
    // Both stop and continue fail with the missing-process error; PID 700 has no table entry,
    // which the guard allows.
    signals.add(700, Target::endsOnTerm()
                            .failing(ProcessSignal::stop, signal_errors::noSuchProcess())
                            .failing(ProcessSignal::resume, signal_errors::noSuchProcess()));
    const auto controller = rig.with(signals);
    auto error = thrownBy([&] { controller.pause(700, "worker"); });
    ASSERT_TRUE(error);
    // The description names the signal: SIGSTOP for pause, SIGCONT for resume.
    EXPECT_EQ(error->description(), "SIGSTOP failed: " + noSuchProcess());
    error = thrownBy([&] { controller.resume(700, "worker"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "SIGCONT failed: " + noSuchProcess());

    EXPECT_THROW(controller.pause(1, "launchd"), ProcessActionError);
    EXPECT_THROW(controller.resume(ownPID, "Quarn"), ProcessActionError);
    // The two failed attempts are the only sends; both refusals sent nothing.
    EXPECT_EQ(signals.sent().size(), 2u);
}

// ---- restart and launchctl ----

std::string logText() {
    // Flushes first so lines still buffered by Log are in the file before it is read.
    Log::flush();
    return test::readFile(Paths::agentLogURL());
}

// One launchctl scenario: the shell case branches, whether restart should succeed, the calls
// expected in order, and the log line a success writes.
struct RestartCase {
    const char* label;
    std::string scenario;
    bool succeeds;
    std::vector<std::string> calls;
    std::string logLine;
};

TEST(RestartTest, WithALabelThroughLaunchctl) {
    const std::string gui = "kickstart -k gui/501/com.example.job";
    const std::string system = "kickstart -k system/com.example.job";
    // The first row succeeds in the gui domain with one call. In the second the gui domain exits
    // 113 with an error, so the system domain is tried and its output is logged. In the last both
    // domains fail: restart throws a launchd error with a fixed description and nothing is logged.
    const RestartCase cases[] = {
        {"user domain restarts it", "'" + gui + "') echo 'service spawned'; exit 0;;", true, {gui},
         "[INFO] launchctl kickstart gui/501/com.example.job: service spawned\n"},
        {"falls back to the system domain", "'" + gui + "') echo 'Could not find service' >&2; exit 113;;\n'" +
             system + "') echo 'system spawned'; exit 0;;",
         true, {gui, system}, "[INFO] launchctl kickstart system/com.example.job: system spawned\n"},
        {"both domains fail", "kickstart*) echo 'Operation not permitted'; exit 1;;", false, {gui, system}, ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FakeLaunchctl launchctl(dir, c.scenario);
        Rig rig;
        const auto controller = rig.withLaunchctl(launchctl.program().string());
        // No guard on this path: even a protected name is restarted by launchd.
        const auto error = thrownBy([&] { EXPECT_TRUE(controller.restart(1, "launchd", "com.example.job")); });
        EXPECT_EQ(launchctl.calls(), c.calls) << c.label;
        if (c.succeeds) {
            EXPECT_FALSE(error) << c.label;
            EXPECT_NE(logText().find(c.logLine), std::string::npos) << c.label << "\n" << logText();
        } else {
            ASSERT_TRUE(error) << c.label;
            EXPECT_EQ(error->kind(), ProcessActionError::Kind::launchd);
            EXPECT_EQ(error->description(),
                      "launchctl could not restart com.example.job (the system domain needs root)");
        }
        // Restarting through launchctl sends no signal to the process.
        EXPECT_TRUE(rig.recorder.sent().empty()) << c.label;
    }
}

TEST(RestartTest, MissingLaunchctlCountsAsAFailedRestart) {
    Rig rig;
    // The path inside the sandbox does not exist, so the program cannot start.
    const auto controller = rig.withLaunchctl((test::sandbox() / "no-such-launchctl").string());
    const auto error = thrownBy([&] { controller.restart(700, "worker", "com.example.job"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ProcessActionError::Kind::launchd);
}

TEST(RestartTest, WithoutALabelStopsWithAFiveSecondWait) {
    // An absent label and an empty one both mean no launchd job: restart falls back to stopping.
    for (const std::optional<std::string>& label : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        Rig rig;
        rig.processes.add(ownProcess(700, "worker"));
        ScriptedSignalSender signals;
        signals.add(700, Target::ignoresTerm());
        EXPECT_TRUE(rig.with(signals).restart(700, "worker", label));
        // The target ignores SIGTERM, so the stop uses its whole five-second wait before SIGKILL.
        EXPECT_DOUBLE_EQ(rig.clock.totalSlept(), 5.0);
        EXPECT_EQ(signals.sent().back(), std::make_pair(700, ProcessSignal::kill));
        // No launchctl or systemctl command is run on this path.
        EXPECT_TRUE(rig.runner.requests().empty());
        // ...and is guarded like a stop.
        EXPECT_THROW(rig.with(signals).restart(1, "launchd", label), ProcessActionError);
    }
}

// The user's service manager (systemd --user), PID 600, in its own scope.
FakeProcess userManager() {
    // PID 600, child of PID 1, placed in the user manager's init.scope and not in the session (the
    // third field false); the tests give their processes this parent.
    FakeProcess manager = ownProcess(600, "systemd");
    manager.entry.ppid = 1;
    manager.unit = UnitPlacement{UnitPlacement::Manager::user, "init.scope", false};
    return manager;
}

// The main process of one of the user's systemd services is restarted with
// its service: killing it would leave the service failed, or restarted by
// the manager behind the user's back.
TEST(RestartTest, AServicesMainProcessRestartsTheService) {
    // The query for the service's main PID and the restart command, each with "--" before the unit
    // name.
    const std::vector<std::string> showMain{"--user", "show", "--property=MainPID", "--value", "--", "syncthing.service"};
    const std::vector<std::string> restart{"--user", "restart", "--", "syncthing.service"};
    struct Case {
        const char* what;
        std::string name;
        std::optional<std::string> service;
        CommandResult result;  // of the restart
        std::vector<std::vector<std::string>> runs;
        std::string error;  // empty: restarted
        bool signalled = false;
    };
    // Rows: a successful restart; a refusal whose message ends the error without its trailing
    // newline; a silent failure that gets a generic reason; a time-out. dbus-daemon is refused by
    // name before any run. A unit name starting with "-", or no unit, is not offered as a service,
    // so restart falls back to signals.
    const std::vector<Case> cases{
        {"restarted", "syncthing", "syncthing.service", FakeCommandRunner::exited(0, ""), {showMain, restart}, ""},
        {"manager refuses", "syncthing", "syncthing.service",
         FakeCommandRunner::exited(1, "Failed to restart syncthing.service: Unit is transient or generated.\n"),
         {showMain, restart},
         "systemctl could not restart syncthing.service: Failed to restart syncthing.service: Unit is transient or "
         "generated."},
        {"manager silent", "syncthing", "syncthing.service", FakeCommandRunner::exited(3, ""), {showMain, restart},
         "systemctl could not restart syncthing.service: systemctl restart failed"},
        {"manager hangs", "syncthing", "syncthing.service", FakeCommandRunner::timedOut(), {showMain, restart},
         "systemctl could not restart syncthing.service: systemctl timed out"},
        // The session's bus runs as a service too; it is refused like a stop, before anything runs.
        {"protected process", "dbus-daemon", "dbus.service", FakeCommandRunner::exited(0, ""), {},
         "dbus-daemon is a critical system process; refusing to act"},
        {"malformed service name", "worker", "-x.service", FakeCommandRunner::exited(0, ""), {}, "", true},
        {"no service", "worker", std::nullopt, FakeCommandRunner::exited(0, ""), {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.processes.add(userManager());
        FakeProcess process = ownProcess(700, c.name);
        process.entry.ppid = 600;
        process.userService = c.service;
        rig.processes.add(process);
        // The query answers MainPID 700, making PID 700 the service's main process; every other
        // run returns the row's result.
        rig.runner.setHandler([&](const CommandRequest& request) {
            if (request.arguments == showMain) return FakeCommandRunner::exited(0, "700\n");
            return c.result;
        });
        ScriptedSignalSender signals;
        signals.add(700, Target::endsOnTerm(0));
        const ProcessController controller = rig.with(signals);
        // userService names a service exactly where the process will not be signalled.
        EXPECT_EQ(controller.userService(700).has_value(), !c.signalled);
        const auto error = thrownBy([&] { EXPECT_TRUE(controller.restart(700, c.name, std::nullopt)); });
        EXPECT_EQ(error ? error->description() : "", c.error);
        // The launchd kind covers systemctl failures too, checked only where a command actually
        // ran.
        if (error && !c.runs.empty()) {
            EXPECT_EQ(error->kind(), ProcessActionError::Kind::launchd);
        }
        std::vector<std::vector<std::string>> runs;
        for (const auto& request : rig.runner.requests()) {
            EXPECT_EQ(request.program, "/nonexistent/systemctl");
            runs.push_back(request.arguments);
        }
        EXPECT_EQ(runs, c.runs);
        // Signals are sent only in the rows that fall back to stopping.
        EXPECT_EQ(!signals.sent().empty(), c.signalled);
    }
}

// The log says what was done in English, whatever language the app shows,
// and ends with what systemctl printed, or with the command when it printed
// nothing (as a restart does).
TEST(RestartTest, AServiceRestartLogsOneWholeEnglishLine) {
    const std::vector<std::string> showMain{"--user", "show", "--property=MainPID", "--value", "--", "luc-kids.service"};
    struct Case {
        const char* what;
        std::string printed;
        std::string line;
    };
    const Case cases[] = {
        {"silent", "", "[INFO] systemctl --user restart luc-kids.service\n"},
        {"with a warning", "Warning: the unit file changed on disk.\n",
         "[INFO] systemctl --user restart luc-kids.service: Warning: the unit file changed on disk.\n"},
    };
    // The app's language is switched away from English to show the log does not follow it; it is
    // set back after the loop.
    L10n::setLanguage(AppLanguage::chinese, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.processes.add(userManager());
        FakeProcess process = ownProcess(700, "luc-kids");
        process.entry.ppid = 600;
        process.userService = "luc-kids.service";
        rig.processes.add(process);
        rig.runner.setHandler([&](const CommandRequest& request) {
            if (request.arguments == showMain) return FakeCommandRunner::exited(0, "700\n");
            // The restart prints the row's text: nothing, or a warning line that the log line ends
            // with.
            return FakeCommandRunner::exited(0, c.printed);
        });
        ScriptedSignalSender signals;
        EXPECT_TRUE(rig.with(signals).restart(700, "luc-kids", std::nullopt));
        const std::string log = logText();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // The character searched for must never reach the log, whatever language the app shows.
        EXPECT_EQ(log.find("\uFF1A"), std::string::npos) << log;
    }
    // Restores English so tests that run later see their usual texts.
    L10n::setLanguage(AppLanguage::english, false);
}

// Any other process of a service is only stopped: restarting the service
// would not bring it back. The services the desktop session itself runs in
// (its session.slice: the shell's, with helpers such as ibus-daemon; the
// display server's) are never restarted from here, main process or not.
// What a restart will do is asked of the manager beforehand
// (restartedService), so that the menus and alerts can tell: a helper the
// manager adopted sits where the main process sits in /proc, and only the
// manager tells them apart. A manager that does not answer confirms nothing.
TEST(RestartTest, OnlyAServicesMainProcessOutsideTheSessionRestartsIt) {
    // The shell's unit runs in the session (third field true); the app unit and the system unit do
    // not.
    const UnitPlacement shell{UnitPlacement::Manager::user, "org.gnome.Shell@wayland.service", true};
    const UnitPlacement app{UnitPlacement::Manager::user, "syncthing.service", false};
    const UnitPlacement system{UnitPlacement::Manager::system, "cron.service", false};
    struct Case {
        const char* what;
        UnitPlacement placement;
        int32_t parent;        // 600 is the user's manager
        std::string mainPID;   // what the manager says
        bool offered;          // userService names it
        bool restarted;
        std::string error;
        // What restartedService reports beforehand: the first field a service the manager
        // confirmed, the second one whose manager did not answer; both empty where no service is
        // in question.
        ServiceRestart confirmed;  // restartedService, asked before
        int answer = 0;            // the exit status of `systemctl show`
    };
    const std::string notMain =
        "worker is not the main process of syncthing.service: restarting the service would not bring it back. "
        "Nothing was done.";
    // Rows: the main process (MainPID 700) is restarted. A helper whose parent is 650 is not
    // offered and is stopped. A helper with parent 600 is offered but the manager names 650 or 0
    // as main, so restart refuses and does nothing. A failing query confirms nothing and the
    // restart reports its output. Session units and system units are never offered and are
    // stopped.
    const Case cases[] = {
        {"the service's main process", app, 600, "700", true, true, "", {"syncthing.service", std::nullopt}},
        {"a helper the main process started", app, 650, "650", false, false, "", {}},
        {"a helper the manager adopted", app, 600, "650", true, false, notMain, {}},
        {"a helper the manager adopted, its service stopping", app, 600, "0", true, false, notMain, {}},
        // No menu offers the service's restart; one asked for anyway asks
        // again and says why the manager did not answer.
        {"a manager that does not answer", app, 600, "", true, false,
         "systemctl could not restart syncthing.service: Failed to connect to bus", {std::nullopt, "syncthing.service"},
         1},
        {"a helper in the desktop shell's service", shell, 650, "650", false, false, "", {}},
        {"the main process of a session service", shell, 600, "700", false, false, "", {}},
        {"a system service", system, 1, "700", false, false, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.processes.add(userManager());
        FakeProcess mainProcess = ownProcess(650, "syncthing");
        mainProcess.entry.ppid = 600;
        // The main process and the target share the row's placement, so only the parent and the
        // manager's answer tell them apart.
        mainProcess.unit = c.placement;
        rig.processes.add(mainProcess);
        FakeProcess process = ownProcess(700, "worker");
        process.entry.ppid = c.parent;
        process.unit = c.placement;
        rig.processes.add(process);
        rig.runner.setHandler([&](const CommandRequest& request) {
            // Routes on the second argument: "show" answers the row's MainPID or, with a non-zero
            // answer, a bus error; any other run succeeds silently.
            if (request.arguments.size() > 1 && request.arguments[1] == "show") {
                if (c.answer != 0) return FakeCommandRunner::exited(c.answer, "Failed to connect to bus\n");
                return FakeCommandRunner::exited(0, c.mainPID + "\n");
            }
            return FakeCommandRunner::exited(0, "");
        });
        ScriptedSignalSender signals;
        signals.add(700, Target::endsOnTerm(0));
        const ProcessController controller = rig.with(signals);

        EXPECT_EQ(controller.userService(700).has_value(), c.offered);
        EXPECT_EQ(controller.restartedService(700), c.confirmed);
        // Only a process that may be a service's main process costs a run.
        EXPECT_EQ(rig.runner.requests().size(), c.offered ? 1u : 0u);
        // Asking beforehand never signals anything.
        EXPECT_TRUE(signals.sent().empty());
        const auto error = thrownBy([&] { controller.restart(700, "worker", std::nullopt); });
        EXPECT_EQ(error ? error->description() : "", c.error);
        bool restartRan = false;
        for (const auto& request : rig.runner.requests()) restartRan = restartRan || request.arguments[1] == "restart";
        EXPECT_EQ(restartRan, c.restarted);
        // Stopped only where nothing restarts it and nothing refused.
        EXPECT_EQ(!signals.sent().empty(), !c.offered);
    }
}

// A menu waits for the manager's answer, so the query is ended after two
// seconds, and a manager that is slower has confirmed nothing: the service
// is only named as unanswered, and no menu offers its restart. A restart of
// the service asks again with the controller's usual time-out, and that
// answer decides.
TEST(RestartTest, TheMenusQueryEndsSoonAndASlowManagerConfirmsNothing) {
    Rig rig;
    rig.processes.add(userManager());
    FakeProcess process = ownProcess(700, "syncthing");
    process.entry.ppid = 600;
    process.unit = UnitPlacement{UnitPlacement::Manager::user, "syncthing.service", false};
    rig.processes.add(process);
    rig.runner.setHandler([](const CommandRequest& request) {
        if (request.arguments.size() > 1 && request.arguments[1] == "show") {
            // Slower than the menu waits, within the restart's time-out.
            if (request.timeoutSeconds < 5) return FakeCommandRunner::timedOut();
            return FakeCommandRunner::exited(0, "700\n");
        }
        return FakeCommandRunner::exited(0, "");
    });
    ScriptedSignalSender signals;
    const ProcessController controller = rig.with(signals);

    // The timed-out query confirms nothing: the unit appears only as unanswered.
    EXPECT_EQ(controller.restartedService(700), (ServiceRestart{std::nullopt, "syncthing.service"}));
    // The restart queries again with the usual time-out, gets 700 and restarts the service without
    // error.
    EXPECT_FALSE(thrownBy([&] { controller.restart(700, "syncthing", std::nullopt); }));
    const auto requests = rig.runner.requests();
    // Three runs in order: the menu's query, the restart's own query, then the restart.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].arguments[1], "show");
    EXPECT_EQ(requests[0].timeoutSeconds, 2.0);
    EXPECT_EQ(requests[1].arguments[1], "show");
    EXPECT_EQ(requests[1].timeoutSeconds, ProcessController::launchctlTimeoutSeconds);
    EXPECT_EQ(requests[2].arguments[1], "restart");
    EXPECT_EQ(requests[2].timeoutSeconds, ProcessController::launchctlTimeoutSeconds);
    // The process was restarted through its service, never signalled.
    EXPECT_TRUE(signals.sent().empty());
}

TEST(RunLaunchctlDetailedTest, RunsTheConfiguredProgramWithATimeOut) {
    Rig rig;
    rig.runner.setHandler([](const CommandRequest&) { return FakeCommandRunner::exited(0, "ok\n"); });
    // Arguments pass through unchanged to the configured launchctl path.
    const auto result = rig.with(rig.recorder).runLaunchctlDetailed({"print-disabled", "gui/501"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "ok\n");
    const auto requests = rig.runner.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].program, "/nonexistent/launchctl");
    EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"print-disabled", "gui/501"}));
    // Output is asked merged, stdout and stderr in one stream, with a 10-second time-out.
    EXPECT_TRUE(requests[0].mergeOutput);
    EXPECT_EQ(requests[0].timeoutSeconds, 10.0);
}

TEST(RunLaunchctlDetailedTest, ResultTable) {
    // A run ended by signal 9 with partial output; the -1 passed in is replaced below by the
    // expected status.
    CommandResult killed = FakeCommandRunner::exited(-1, "half");
    killed.signal = 9;
    struct Case {
        const char* label;
        CommandResult run;
        int32_t status;
        std::string output;
    };
    // Rows: status and output pass through; output that is not UTF-8 becomes empty; a program that
    // cannot start gives -1 with the runner's error; a time-out gives -1 and its own text instead
    // of the partial output; a run ended by a signal gives -1 but keeps what it printed.
    const Case cases[] = {
        {"exit status and output", FakeCommandRunner::exited(5, "Bootstrap failed: 5: Input/output error\n"), 5,
         "Bootstrap failed: 5: Input/output error\n"},
        {"output that is not UTF-8", FakeCommandRunner::exited(0, "\xff\xfe bad"), 0, ""},
        {"cannot start", FakeCommandRunner::notStarted("No such file or directory"), -1, "No such file or directory"},
        {"timed out", FakeCommandRunner::timedOut("partial"), -1, "launchctl timed out"},
        {"ended by a signal", killed, -1, "half"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.runner.setHandler([&](const CommandRequest&) { return c.run; });
        const auto result = rig.with(rig.recorder).runLaunchctlDetailed({"list"});
        EXPECT_EQ(result.status, c.status) << c.label;
        EXPECT_EQ(result.output, c.output) << c.label;
    }
}

TEST(RunLaunchctlDetailedTest, BothStreamsShareOneOutput) {
    TempDir dir;
    // The script answers every call by writing one line to each stream and exiting 4.
    FakeLaunchctl launchctl(dir, "*) echo out; echo err >&2; exit 4;;");
    Rig rig;
    const auto controller = rig.withLaunchctl(launchctl.program().string());
    const auto result = controller.runLaunchctlDetailed({"bootstrap", "gui/501", "/a b/c.plist"});
    EXPECT_EQ(result.status, 4);
    // Both lines reach one output in the order the script wrote them.
    EXPECT_EQ(result.output, "out\nerr\n");
    // The calls file joins arguments with spaces, so "/a b/c.plist" reaching the script as one
    // argument shows up inside one line.
    EXPECT_EQ(launchctl.calls(), std::vector<std::string>{"bootstrap gui/501 /a b/c.plist"});
}

}  // namespace
}  // namespace quarn
