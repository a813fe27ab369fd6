// The user's actions through the model: process actions over a real
// process controller whose signals, process table and launchctl are fakes;
// the collector, notes, startup items, the disk scan and the notification
// permission over the model's fakes; notes also on a real temporary store.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ModelTestSupport.h"
#include "SignalLog.h"
#include "app/model/HistoryLoader.h"
#include "app/model/HistoryState.h"
#include "app/model/InspectorState.h"
#include "app/model/ModelActions.h"
#include "app/model/SettingsState.h"
#include "kit/control/ProcessActionError.h"
#include "kit/startup/StartupController.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "platform/fakes/FakeIdentity.h"
#include "platform/fakes/FakeProcessSource.h"
#include "platform/fakes/MemoryUserDefaults.h"
#include "platform/fakes/RecordingSignalSender.h"
#include "testlib/TestSupport.h"

namespace quarn::test {
namespace {

// The fake identity's user ID. Processes built with `owned` carry it, so the controller treats
// them as the user's own.
constexpr uint32_t ownUid = 501;

// Passes 1 << 20 to `process`, sets the owner to ownUid, and takes the attribution key from the
// name when no key is given.
EnrichedProcess owned(int32_t pid, const std::string& name, Attribution::Kind kind = Attribution::Kind::app,
                      const std::string& key = "") {
    EnrichedProcess p = process(pid, name, 1 << 20);
    p.sample.uid = ownUid;
    p.attribution.kind = kind;
    p.attribution.key = key.empty() ? name : key;
    return p;
}

// The plist path and the program path are both built from the label; runningPID is set only when a
// pid is given.
StartupItem startupItem(const std::string& label, StartupScope scope, std::optional<int32_t> pid = std::nullopt) {
    StartupItem item;
    item.label = label;
    item.path = "/Users/me/Library/LaunchAgents/" + label + ".plist";
    item.scope = scope;
    item.program = "/opt/tools/" + label;
    item.runningPID = pid;
    return item;
}

// Both the id and the name are `id`.
AppDiskUsage diskEntry(const std::string& id) {
    AppDiskUsage usage;
    usage.id = id;
    usage.name = id;
    return usage;
}

// The model with a real process controller over fakes: nothing is signalled
// and launchctl is never run.
class ActionsTest : public ModelTest {
protected:
    // Records every signal sent; what it answers per pid and signal decides whether a process
    // seems to survive.
    RecordingSignalSender sender;
    FakeProcessSource table;
    FakeIdentity identity{ownUid, ownUid, 4242};
    FakeClock controllerClock;
    // Answers every command with exit status 0 and no output, unless a test replaces the handler.
    FakeCommandRunner launchctl{[](const CommandRequest&) { return FakeCommandRunner::exited(0, ""); }};
    // Shared, because services() hands the same controller to every model, and one test also
    // builds an AgentInstaller on it.
    std::shared_ptr<ProcessController> controller = std::make_shared<ProcessController>(
        ProcessController::Environment{sender, table, identity, controllerClock, launchctl, "/bin/launchctl"});

    // What the fakes were asked to do with startup items, and what they throw.
    std::shared_ptr<std::vector<std::string>> startupCalls = std::make_shared<std::vector<std::string>>();
    // Shared with the lambdas in services(), so those lambdas see what a test sets after build().
    std::shared_ptr<std::optional<StartupController::Failure>> startupFailure =
        std::make_shared<std::optional<StartupController::Failure>>();

    // The disk scanner: what each scan returns, and what it does while it runs.
    std::shared_ptr<std::vector<AppDiskUsage>> diskResult = std::make_shared<std::vector<AppDiskUsage>>();
    std::shared_ptr<int> diskScans = std::make_shared<int>(0);
    // Runs inside each scan when set; tests use it to move the clock, report progress or shut the
    // model down mid-scan.
    std::function<void(const DiskScanner::ProgressHandler&, const std::stop_token&)> whileScanning;

    // Starts from the model fakes' services, then replaces the process controller, the two
    // startup-item changes and the disk scan.
    ModelServices services() {
        ModelServices s = fakes.services();
        s.processes = controller;
        // Each change records "disable <label>" or "enable <label>" before it may throw, so a
        // failing call still shows in startupCalls.
        s.disableStartupItem = [calls = startupCalls, failure = startupFailure](const StartupItem& item) {
            calls->push_back("disable " + item.label);
            if (*failure) throw **failure;
        };
        s.enableStartupItem = [calls = startupCalls, failure = startupFailure](const StartupItem& item) {
            calls->push_back("enable " + item.label);
            if (*failure) throw **failure;
        };
        // Captures `this`, so it reads diskScans, whileScanning and diskResult as they are when
        // the scan runs, not when the model was built.
        s.scanDisk = [this](const DiskScanner::Options& options, const DiskScanner::ProgressHandler& progress,
                            const std::stop_token& stop) {
            ++*diskScans;
            // Every scan must exclude system apps and use 104'857'600 bytes, that is 100 MiB, as
            // the orphan threshold.
            EXPECT_FALSE(options.includeSystemApps);
            EXPECT_EQ(options.minimumOrphanBytes, 104'857'600);
            if (whileScanning) whileScanning(progress, stop);
            // Returns a copy of the current result.
            return *diskResult;
        };
        return s;
    }
    // A new model; the one before it is shut down first, and with it its
    // executors, so the new one gets its own.
    void build(const std::function<void(ModelServices&)>& adjust = {}) {
        // The old model is shut down before the executors are replaced, so it cannot run work on
        // the new ones.
        model.reset();
        fakes.live = std::make_shared<ManualExecutor>();
        fakes.history = std::make_shared<ManualExecutor>();
        fakes.actions = std::make_shared<ManualExecutor>();
        fakes.utility = std::make_shared<ManualExecutor>();
        ModelServices s = services();
        // `adjust` sees the full service set and may replace any part of it before the model is
        // built.
        if (adjust) adjust(s);
        model = std::make_unique<AppModel>(std::move(s));
    }

    // Probe signals are left out, so only signals that act on the process remain. Tests take the
    // list's size before an action and index past it.
    std::vector<ProcessSignal> signalsTo(int32_t pid) const {
        std::vector<ProcessSignal> sent;
        for (const auto& [target, signal] : sender.sent()) {
            if (target == pid && signal != ProcessSignal::probe) sent.push_back(signal);
        }
        return sent;
    }
    std::string toastText() const { return model->toast() ? model->toast()->text : std::string("<none>"); }
    bool toastIsError() const { return model->toast() && model->toast()->isError; }
};

// ---- Process actions ----

TEST_F(ActionsTest, RestartUsesTheAttributionKeyAsLabelOnlyForAgentsAndDaemons) {
    // kickstarts is true for agents and daemons only.
    struct Case {
        const char* name;
        Attribution::Kind kind;
        std::string key;
        bool kickstarts;  // launchd restarts it; otherwise it is only stopped
    };
    const std::vector<Case> cases = {
        {"agent", Attribution::Kind::agent, "com.example.sync", true},
        {"daemon", Attribution::Kind::daemon, "com.example.helperd", true},
        {"app", Attribution::Kind::app, "com.example.Editor", false},
        {"system", Attribution::Kind::system, "kernel", false},
        {"unknown", Attribution::Kind::unknown, "mystery", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.store->actions.clear();
        build();
        const int32_t pid = 700;
        // launchctl, the sender and the sampler outlive build(), so each case compares against
        // counts taken before it acts.
        const size_t runsBefore = launchctl.requests().size();
        const size_t signalsBefore = sender.sent().size();
        const size_t stopsBefore = signalsTo(pid).size();
        const int samplesBefore = fakes.sampler->samples;
        // A second argument of true asks for a restart.
        model->actions().terminate(owned(pid, "sync", c.kind, c.key), true);
        fakes.settle();

        const auto runs = launchctl.requests();
        if (c.kickstarts) {
            ASSERT_EQ(runs.size(), runsBefore + 1);
            // The launchd label is the attribution key under gui/<uid>: with ownUid 501 and
            // "com.example.sync" the argument is "gui/501/com.example.sync".
            EXPECT_EQ(runs.back().arguments,
                      (std::vector<std::string>{"kickstart", "-k", "gui/501/" + c.key}));
            // A kickstart sends no signal at all.
            EXPECT_EQ(sender.sent().size(), signalsBefore);
            EXPECT_EQ(toastText(), "Restarted sync");
            ASSERT_EQ(fakes.store->actions.size(), 1u);
            EXPECT_EQ(fakes.store->actions[0], (std::pair<std::string, std::string>{"restart", "sync pid 700"}));
        } else {
            EXPECT_EQ(runs.size(), runsBefore);
            ASSERT_GT(signalsTo(pid).size(), stopsBefore);
            // The first signal after the action is SIGTERM.
            EXPECT_EQ(signalsTo(pid)[stopsBefore], ProcessSignal::terminate);
            // It was only stopped, and the user is told so.
            EXPECT_EQ(toastText(), "Stopped sync");
            ASSERT_EQ(fakes.store->actions.size(), 1u);
            EXPECT_EQ(fakes.store->actions[0], (std::pair<std::string, std::string>{"terminate", "sync pid 700"}));
        }
        EXPECT_FALSE(toastIsError());
        // Each action, restart or stop, resamples exactly once.
        EXPECT_EQ(fakes.sampler->samples, samplesBefore + 1);
    }
}

TEST_F(ActionsTest, StopPauseAndResumeRecordTheirEventAndResample) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, const EnrichedProcess&)> act;
        ProcessSignal signal;
        std::string kind;
        std::string toast;
    };
    const std::vector<Case> cases = {
        {"stop", [](AppModel& m, const EnrichedProcess& p) { m.actions().terminate(p, false); },
         ProcessSignal::terminate, "terminate", "Stopped Editor"},
        {"pause", [](AppModel& m, const EnrichedProcess& p) { m.actions().setPaused(p, true); }, ProcessSignal::stop,
         "pause", "Paused Editor"},
        {"resume", [](AppModel& m, const EnrichedProcess& p) { m.actions().setPaused(p, false); },
         ProcessSignal::resume, "resume", "Resumed Editor"},
    };
    // Signals to 900 answer 0, so the process stays present through all three cases.
    sender.answer(900, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.store->actions.clear();
        build();
        const int samplesBefore = fakes.sampler->samples;
        const size_t before = signalsTo(900).size();
        c.act(*model, owned(900, "Editor"));
        fakes.settle();
        ASSERT_GT(signalsTo(900).size(), before);
        EXPECT_EQ(signalsTo(900)[before], c.signal);
        EXPECT_EQ(toastText(), c.toast);
        ASSERT_EQ(fakes.store->actions.size(), 1u);
        EXPECT_EQ(fakes.store->actions[0], (std::pair<std::string, std::string>{c.kind, "Editor pid 900"}));
        EXPECT_EQ(fakes.sampler->samples, samplesBefore + 1);
    }
}

// WindowServer is refused by name for stop, restart (even as a system process) and pause. Nothing
// reaches the sender, the store or the sampler.
TEST_F(ActionsTest, RefusedTargetShowsTheRefusalAndRecordsNothing) {
    build();
    // The expected text comes from the same error the controller raises, so the toast must match
    // it exactly.
    const std::string refusal = ProcessActionError::protectedProcess("WindowServer").description();
    const std::vector<std::function<void()>> actions = {
        [&] { model->actions().terminate(owned(310, "WindowServer"), false); },
        [&] { model->actions().terminate(owned(310, "WindowServer", Attribution::Kind::system), true); },
        [&] { model->actions().setPaused(owned(310, "WindowServer"), true); },
    };
    for (const auto& act : actions) {
        act();
        fakes.settle();
        EXPECT_EQ(toastText(), refusal);
        EXPECT_TRUE(toastIsError());
    }
    EXPECT_TRUE(sender.sent().empty());
    EXPECT_TRUE(fakes.store->actions.empty());
    EXPECT_EQ(fakes.sampler->samples, 0);  // no re-sample after a refusal
}

TEST_F(ActionsTest, BatchMessageCountsStoppedSkippedAndUnresponsive) {
    // 901..903 end at SIGTERM, 904 belongs to another user, 905 survives
    // SIGKILL, 907 had ended before the click (its SIGTERM finds nothing).
    const auto gone = [&](int32_t pid) {
        // Every signal but SIGTERM answers ESRCH: SIGTERM succeeds, and the probe after it finds
        // the process gone.
        sender.answer(pid, ESRCH);
        sender.answer(pid, ProcessSignal::terminate, 0);
    };
    // Every signal succeeds, so the process is still there after SIGKILL.
    const auto stubborn = [&](int32_t pid) { sender.answer(pid, 0); };
    // Owned by uid 0 while the identity is 501, so the batch skips it.
    const auto foreign = [](int32_t pid) {
        EnrichedProcess p = owned(pid, "root-tool");
        p.sample.uid = 0;
        return p;
    };
    for (const int32_t pid : {901, 902, 903}) gone(pid);
    for (const int32_t pid : {905, 906}) stubborn(pid);
    // Only the default ESRCH: the SIGTERM itself finds no process, which the batch counts as
    // skipped.
    sender.answer(907, ESRCH);

    struct Case {
        const char* name;
        std::vector<EnrichedProcess> targets;
        std::string message;
        bool isError;
        std::string detail;
    };
    // In "mixed", 901 to 903 stop, 904 is skipped and 905 does not respond. The toast is an error
    // only when nothing stopped. The stored detail counts the targets and the stops, for example
    // "5 processes, 3 stopped".
    const std::vector<Case> cases = {
        {"mixed",
         {owned(901, "a"), owned(902, "b"), owned(903, "c"), foreign(904), owned(905, "d")},
         "Stopped 3 processes, 1 skipped (system or zombie), 1 did not respond",
         false,
         "5 processes, 3 stopped"},
        {"all stopped", {owned(901, "a"), owned(902, "b")}, "Stopped 2 processes", false, "2 processes, 2 stopped"},
        {"only skipped", {foreign(904)}, "Stopped 0 processes, 1 skipped (system or zombie)", true,
         "1 processes, 0 stopped"},
        {"none stopped",
         {foreign(904), owned(906, "e")},
         "Stopped 0 processes, 1 skipped (system or zombie), 1 did not respond",
         true,
         "2 processes, 0 stopped"},
        {"one had ended before the click", {owned(901, "a"), owned(907, "f")},
         "Stopped 1 process, 1 skipped (system or zombie)", false, "2 processes, 1 stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.store->actions.clear();
        build();
        const int samplesBefore = fakes.sampler->samples;
        model->actions().terminateAll(c.targets);
        fakes.settle();
        EXPECT_EQ(toastText(), c.message);
        EXPECT_EQ(toastIsError(), c.isError);
        ASSERT_EQ(fakes.store->actions.size(), 1u);
        // A batch stores a single "terminate_batch" event, whatever its size.
        EXPECT_EQ(fakes.store->actions[0], (std::pair<std::string, std::string>{"terminate_batch", c.detail}));
        EXPECT_EQ(fakes.sampler->samples, samplesBefore + 1);
    }
}

TEST_F(ActionsTest, BatchNeverStopsTheSystemsProcessesOrTheCollector) {
    // Run as root every process is ours, so only the batch's own rule keeps
    // these out, whatever list the page hands in.
    identity.euid = 0;
    identity.ruid = 0;
    const auto asRoot = [](EnrichedProcess p) {
        p.sample.uid = 0;
        return p;
    };
    // Each takes SIGTERM and is gone at the next probe.
    for (const int32_t pid : {911, 912, 913}) {
        sender.answer(pid, ESRCH);
        sender.answer(pid, ProcessSignal::terminate, 0);
    }
    // The collector runs as pid 913, so the batch skips 913 although it is of unknown kind.
    fakes.collector->currentStatus.pid = 913;
    fakes.collector->currentStatus.running = true;
    build();
    model->actions().terminateAll({asRoot(owned(911, "editor")), asRoot(owned(912, "Xorg", Attribution::Kind::system)),
                                   asRoot(owned(913, "QuarnAgent", Attribution::Kind::unknown))});
    fakes.settle();
    EXPECT_FALSE(signalsTo(911).empty());
    EXPECT_TRUE(signalsTo(912).empty());
    EXPECT_TRUE(signalsTo(913).empty());
    // Two are skipped: the system process and the collector.
    EXPECT_EQ(toastText(), "Stopped 1 process, 2 skipped (system or zombie)");
    ASSERT_EQ(fakes.store->actions.size(), 1u);
    EXPECT_EQ(fakes.store->actions[0], (std::pair<std::string, std::string>{"terminate_batch", "3 processes, 1 stopped"}));
}

TEST_F(ActionsTest, BatchWaitsTheFiveSecondsItsConfirmationPromises) {
    sender.answer(920, 0);  // never ends
    build();
    // The controller's sleeps go to the fake clock, so totalSlept measures the batch's wait
    // without real time passing.
    const double before = controllerClock.totalSlept();
    model->actions().terminateAll({owned(920, "stubborn")});
    fakes.settle();
    const double waited = controllerClock.totalSlept() - before;
    EXPECT_GE(waited, 5.0);
    EXPECT_LT(waited, 5.5);  // the wait, then a short pause before the survivors are counted
    // SIGTERM then SIGKILL, with probes left out.
    ASSERT_EQ(signalsTo(920).size(), 2u);
    EXPECT_EQ(signalsTo(920)[1], ProcessSignal::kill);
}

// The process was sampled, then ended; a later run of the same program got
// its PID before the user confirmed. Nothing may reach that new process.
TEST_F(ActionsTest, ActionsOnAProcessWhosePidWasTakenOverAreRefused) {
    // The table holds a process at pid 900 whose start time differs from the sampled one's, so the
    // pid now belongs to a different process.
    FakeProcess later;
    later.entry = ProcessEntry{900, 1, ownUid, "Editor", 1'700'000'500, 3};
    later.path = "/usr/bin/Editor";
    table.add(later);
    const EnrichedProcess sampled = owned(900, "Editor");  // started at 1'700'000'000
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"stop", [&] { model->actions().terminate(sampled, false); }},
        {"restart", [&] { model->actions().terminate(sampled, true); }},
        {"pause", [&] { model->actions().setPaused(sampled, true); }},
        {"resume", [&] { model->actions().setPaused(sampled, false); }},
    };
    build();
    for (const auto& [name, act] : actions) {
        SCOPED_TRACE(name);
        act();
        fakes.settle();
        // Every single action answers as if the pid did not exist.
        EXPECT_EQ(toastText(), "pid 900 does not exist.");
        EXPECT_TRUE(toastIsError());
    }
    // The batch counts the process as skipped instead of acting on it.
    model->actions().terminateAll({sampled});
    fakes.settle();
    EXPECT_EQ(toastText(), "Stopped 0 processes, 1 skipped (system or zombie)");
    EXPECT_TRUE(sender.sent().empty());
    EXPECT_EQ(fakes.store->actions.size(), 1u);  // the batch's event alone
}

// An empty batch calls `done` at once. It posts no work, emits no model signal and stores no
// event.
TEST_F(ActionsTest, EmptyBatchDoesNothing) {
    build();
    // Records the names of the signals the model emits from here on.
    SignalLog log(*model);
    bool done = false;
    model->actions().terminateAll({}, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(fakes.actions->posted(), 0u);
    fakes.settle();
    EXPECT_TRUE(log.names.empty());
    EXPECT_TRUE(fakes.store->actions.empty());
}

// Opening the history fails, yet the action runs and the toast is the usual one; only the event is
// not stored.
TEST_F(ActionsTest, ProcessActionWithoutHistoryStillActsAndResamples) {
    *fakes.openFailure = "unable to open database file";
    build();
    model->actions().terminate(owned(930, "Editor"), false);
    fakes.settle();
    EXPECT_EQ(toastText(), "Stopped Editor");
    EXPECT_FALSE(toastIsError());
    EXPECT_TRUE(fakes.store->actions.empty());
    EXPECT_EQ(fakes.sampler->samples, 1);
}

// ---- Collector ----

TEST_F(ActionsTest, InstallTable) {
    // `binary` is the collector program, none when it is not found; `failure` is the installer's
    // error, none when the install succeeds.
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> binary;
        std::optional<std::string> failure;
        bool running;                            // the status read back says the collector runs
        std::optional<std::string> lastFailure;  // the collector's reason in its log
        std::string toast;
        bool isError;
        bool statusRead;  // agentStatus is set afterwards
    };
    const std::vector<Case> cases = {
        {"no collector program", std::nullopt, std::nullopt, false, std::nullopt,
         "Collector helper (QuarnAgent) not found", true, false},
        {"installer fails", std::filesystem::path("/opt/quarn/QuarnAgent"), "launchctl bootstrap failed: denied",
         false, std::nullopt, "launchctl bootstrap failed: denied", true, true},
        {"installed and running", std::filesystem::path("/opt/quarn/QuarnAgent"), std::nullopt, true, std::nullopt,
         "Collector installed; it will start at login", false, true},
        // What is shown is what the status read back says.
        {"installed, the collector exited at once", std::filesystem::path("/opt/quarn/QuarnAgent"), std::nullopt,
         false, "Could not open the history database /x/quarn.sqlite: file is not a database",
         "Collector installed, but it is not running: Could not open the history database /x/quarn.sqlite: file is "
         "not a database",
         true, true},
        {"installed, not running, no reason", std::filesystem::path("/opt/quarn/QuarnAgent"), std::nullopt, false,
         std::nullopt, "Collector installed, but it is not running: it gave no reason in its log", true, true},
    };
    // fakes.collector outlives build(), so each case resets its install log and its status.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.collector->binaryPath = c.binary;
        fakes.collector->installFailure = c.failure;
        fakes.collector->startsRunning = c.running;
        fakes.collector->installs.clear();
        fakes.collector->currentStatus = {};
        fakes.collector->currentStatus.lastFailure = c.lastFailure;
        build();
        model->actions().installAgent();
        fakes.settle();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(toastIsError(), c.isError);
        // The install runs only when a program was found.
        EXPECT_EQ(fakes.collector->installs.size(), c.binary ? 1u : 0u);
        EXPECT_EQ(model->history().agentStatus().has_value(), c.statusRead);
        if (c.statusRead) {
            // The status reads back as installed exactly when the installer did not fail.
            EXPECT_EQ(model->history().agentStatus()->installed, !c.failure);
            EXPECT_EQ(model->history().agentStatus()->running, c.running);
        }
    }
}

// Installing or removing the collector changes a startup item: the
// startup list is read again, so the collector's entry shows at once.
TEST_F(ActionsTest, InstallAndRemovalReadTheStartupListAgain) {
    // Counts startup scans across both actions.
    auto scans = std::make_shared<int>(0);
    fakes.collector->binaryPath = std::filesystem::path("/opt/quarn/QuarnAgent");
    build([&](ModelServices& s) {
        // Every scan returns the collector's own entry, so the list is non-empty once any reload
        // has happened.
        s.scanStartupItems = [scans] {
            ++*scans;
            return std::vector<StartupItem>{startupItem("com.ostrivel.quarn.agent.service", StartupScope::userAgent)};
        };
    });
    model->actions().installAgent();
    fakes.settle();
    // The install caused one scan, and the removal adds one more.
    EXPECT_EQ(*scans, 1);
    ASSERT_EQ(model->inspector().startupItems().size(), 1u);
    model->actions().uninstallAgent();
    fakes.settle();
    EXPECT_EQ(*scans, 2);
}

// The real installer where the collector's program cannot be started: its
// own failure is what the user reads, and nothing stays installed.
TEST_F(ActionsTest, InstallThatCannotStartShowsTheInstallersError) {
    // Forwards everything to the real installer but fixes the program path to dir / "QuarnAgent",
    // which does not exist.
    class FixedProgram final : public CollectorControl {
    public:
        FixedProgram(InstallerCollectorControl real, std::filesystem::path program)
            : real_(std::move(real)), program_(std::move(program)) {}
        std::optional<std::filesystem::path> agentBinaryPath() const override { return program_; }
        AgentInstaller::Status status() const override { return real_.status(); }
        void ensureCurrent(const std::string& path) const override { real_.ensureCurrent(path); }
        void install(const std::string& path) const override { real_.install(path); }
        void uninstall() const override { real_.uninstall(); }
        void removeLegacyAgentIfNeeded() const override { real_.removeLegacyAgentIfNeeded(); }

    private:
        InstallerCollectorControl real_;
        std::filesystem::path program_;
    };

    TempDir dir;
    const Folders folders = Folders::under(dir.path());
    // launchctl cannot be started at all, and reports that error text.
    launchctl.setHandler([](const CommandRequest&) { return FakeCommandRunner::notStarted("No such file or directory"); });
    // No systemd here: the collector would start from an autostart entry.
    FakeCommandRunner systemctl([](const CommandRequest&) { return FakeCommandRunner::notStarted(); });
    const auto session = LoginSession::make(systemctl, "/fixed/systemctl");
    MemoryUserDefaults defaults;
    // Built over the temporary folders and the fixture's controller, whose runner now fails to
    // start any command.
    AgentInstaller installer(AgentInstaller::Environment{folders, *controller, defaults, "42", *session, dir / "QuarnAgent"});

    build([&](ModelServices& s) {
        s.collector = std::make_shared<FixedProgram>(InstallerCollectorControl(installer), dir / "QuarnAgent");
    });
    model->actions().installAgent();
    fakes.settle();
    EXPECT_TRUE(toastIsError());
    // The toast fills the localised "Could not start the collector" pattern with the program path
    // and the runner's error text.
    EXPECT_EQ(toastText(), L10n::tf("Could not start the collector: %@",
                                    (dir / "QuarnAgent").string() + ": No such file or directory"));
    ASSERT_TRUE(model->history().agentStatus());
    // Neither the model's status nor the installer's own shows an entry, so the failed install
    // left nothing behind.
    EXPECT_FALSE(model->history().agentStatus()->hasEntry());
    EXPECT_FALSE(installer.status().hasEntry());
}

// Reports running, with pid 2024, while stillRunning is set. uninstall only counts its calls, and
// no program is ever found.
class StubbornCollector final : public CollectorControl {
public:
    std::optional<std::filesystem::path> agentBinaryPath() const override { return std::nullopt; }
    AgentInstaller::Status status() const override {
        AgentInstaller::Status status;
        status.running = stillRunning;
        if (stillRunning) status.pid = 2024;
        return status;
    }
    void ensureCurrent(const std::string&) const override {}
    void install(const std::string&) const override {}
    void uninstall() const override { ++uninstalls; }
    void removeLegacyAgentIfNeeded() const override {}

    bool stillRunning = true;
    // mutable, because uninstall is const in the interface.
    mutable int uninstalls = 0;
};

TEST_F(ActionsTest, RemovalReadsTheStatusAgainAfterAPause) {
    for (const bool survives : {false, true}) {
        SCOPED_TRACE(survives ? "still running" : "gone");
        auto collector = std::make_shared<StubbornCollector>();
        collector->stillRunning = survives;
        build([&](ModelServices& s) { s.collector = collector; });
        bool done = false;
        model->actions().uninstallAgent([&] { done = true; });
        fakes.settle();
        // uninstall runs at once; only the status read and the toast wait.
        EXPECT_EQ(collector->uninstalls, 1);
        EXPECT_FALSE(model->toast());  // waits half a second first
        // 0.49 s is short of the half-second pause. The next 0.01 s reaches 0.5 s and lets the
        // removal finish.
        fakes.clock->advance(0.49);
        fakes.settle();
        EXPECT_FALSE(done);
        fakes.clock->advance(0.01);
        fakes.settle();
        ASSERT_TRUE(done);
        ASSERT_TRUE(model->history().agentStatus());
        EXPECT_EQ(model->history().agentStatus()->running, survives);
        if (survives) {
            EXPECT_TRUE(toastIsError());
            EXPECT_EQ(toastText(), "Collector could not be removed: it is still installed or running");
        } else {
            EXPECT_FALSE(toastIsError());
            EXPECT_EQ(toastText(), "Collector stopped");
        }
    }
}

// ---- Notes ----

TEST_F(ActionsTest, NoteRoundTripOnATemporaryStore) {
    TempDir dir;
    const auto path = dir / "quarn.sqlite";
    {
        // A note kept under the PID by an earlier version.
        Store earlier(path);
        // Stored under "pid:555" and titled Terminal, the form notes had before they were kept by
        // name.
        earlier.saveNote(Note{"pid:555", "Terminal", "kept before", "manual", 0});
    }
    // Each history load opens the real file at `path`.
    build([&](ModelServices& s) { s.openHistory = [path] { return std::make_unique<HistoryLoader>(path); }; });

    // Seeded with text, so a nullopt afterwards proves the callback ran and reported success.
    std::optional<std::string> failure = std::string("<no answer>");
    model->actions().saveNote(owned(812, "Safari"), "leaks after a day",
                              [&](const std::optional<std::string>& reason) { failure = reason; });
    fakes.settle();
    EXPECT_EQ(toastText(), "Note saved");
    EXPECT_FALSE(toastIsError());
    EXPECT_EQ(failure, std::nullopt);

    // A note belongs to the program: the same program under another PID
    // reads it; another program that was handed the PID does not.
    std::vector<std::optional<std::string>> read;
    // loadNote delivers its answer through `receiver`, which lives to the end of the test.
    QObject receiver;
    const auto load = [&](const EnrichedProcess& process) {
        model->actions().loadNote(process, &receiver, [&](std::optional<std::string> body) { read.push_back(body); });
    };
    // Pid 812 was saved for Safari, so Mail under that pid reads nothing.
    load(owned(812, "Mail"));
    // Safari under another pid reads the note, because notes are found by name.
    load(owned(813, "Safari"));
    // An empty body is kept as a note and reads back as "", not as none.
    model->actions().saveNote(owned(814, "Notes"), "");
    load(owned(814, "Notes"));
    // The earlier version's note: read for the program it was written for only.
    load(owned(555, "Terminal"));
    // The old pid row matches only when the name equals its title.
    load(owned(555, "Mail"));
    load(owned(556, "Terminal"));
    fakes.settle();
    const std::vector<std::optional<std::string>> expected = {
        std::nullopt, "leaks after a day", "", "kept before", std::nullopt, std::nullopt};
    EXPECT_EQ(read, expected);

    // Saved again, it is kept by name from then on and the old row stays.
    model->actions().saveNote(owned(555, "Terminal"), "kept by name");
    read.clear();
    load(owned(556, "Terminal"));
    fakes.settle();
    EXPECT_EQ(read, (std::vector<std::optional<std::string>>{"kept by name"}));

    // What the file holds: the name as key and title, the user as the source.
    model.reset();
    // The model is gone first, so the file is opened directly by a Store here.
    Store store(path);
    // Keys are "name:" followed by the program name.
    const auto safari = store.note("name:Safari");
    ASSERT_TRUE(safari);
    EXPECT_EQ(safari->title, "Safari");
    EXPECT_EQ(safari->body, "leaks after a day");
    EXPECT_EQ(safari->source, "manual");
    // The old pid row is still there next to the new name row.
    ASSERT_TRUE(store.note("pid:555"));
    EXPECT_EQ(store.note("pid:555")->body, "kept before");
    EXPECT_FALSE(store.note("pid:812"));
}

// A process whose name holds a control character keeps its note: saved
// ("Note saved") and shown again, apart from a process whose name holds
// the same characters written out; an earlier version's note under the PID
// is found for the name it was written for.
TEST_F(ActionsTest, NotesOnNamesWithControlsAreShownAgain) {
    TempDir dir;
    const auto path = dir / "quarn.sqlite";
    // escName holds a real escape byte; writtenOut holds the same characters as literal text with
    // a backslash.
    const std::string escName = std::string("sl\x1b") + "eep";
    const std::string writtenOut = "sl\\x1beep";
    {
        // As the earlier version kept it: the title through the log's escape.
        Store earlier(path);
        // Raw SQL, so the title is stored in the escaped form the earlier version wrote.
        earlier.db().exec("INSERT INTO note (key, title, body, source, updated_at) "
                          "VALUES ('pid:600', 'sl\\x1beep', 'kept before', 'manual', 1)");
    }
    build([&](ModelServices& s) { s.openHistory = [path] { return std::make_unique<HistoryLoader>(path); }; });

    std::vector<std::optional<std::string>> read;
    QObject receiver;
    const auto load = [&](const EnrichedProcess& process) {
        model->actions().loadNote(process, &receiver, [&](std::optional<std::string> body) { read.push_back(body); });
    };
    // The old pid row matches the name with the real control character, because its title is that
    // name in escaped form.
    load(owned(600, escName));
    // The written-out name under the same pid does not match that row.
    load(owned(600, writtenOut));
    model->actions().saveNote(owned(700, escName), "bell in the name");
    fakes.settle();
    EXPECT_EQ(toastText(), "Note saved");
    load(owned(701, escName));
    // No note exists yet for the written-out name, so the two names key apart.
    load(owned(702, writtenOut));
    model->actions().saveNote(owned(702, writtenOut), "written out");
    fakes.settle();
    load(owned(703, escName));
    load(owned(704, writtenOut));
    fakes.settle();
    const std::vector<std::optional<std::string>> expected = {
        "kept before", std::nullopt, "bell in the name", std::nullopt, "bell in the name", "written out"};
    EXPECT_EQ(read, expected);
}

TEST_F(ActionsTest, NotesWithoutStoreOrWithFailures) {
    // Without a store: nothing is saved, no toast, the note is absent, and
    // the sheet is told that nothing was kept.
    *fakes.openFailure = "unable to open database file";
    build();
    // The outer optional says whether the callback ran; the inner one holds the failure text or
    // the note.
    std::optional<std::optional<std::string>> read;
    std::optional<std::optional<std::string>> saved;
    const auto remember = [&](const std::optional<std::string>& failure) { saved.emplace(failure); };
    model->actions().saveNote(owned(812, "Safari"), "text", remember);
    model->actions().loadNote(owned(812, "Safari"), nullptr,
                              [&](std::optional<std::string> body) { read.emplace(body); });
    fakes.settle();
    // Without a store no toast is shown; only the sheet gets the failure text.
    EXPECT_FALSE(model->toast());
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::optional<std::string>("Save failed: the history database is not open"));

    // A failing store: the save says why, in the toast and to the sheet; a
    // failed read is just no note.
    fakes.openFailure->reset();
    // A note is already present, so a read that returns none shows that the read failed rather
    // than found nothing.
    fakes.store->notes["name:Safari"] = Note{"name:Safari", "Safari", "old", "manual", 0};
    // Both saveNote and note fail, each with failureMessage.
    fakes.store->failing = {"saveNote", "note"};
    build();
    read.reset();
    saved.reset();
    model->actions().saveNote(owned(812, "Safari"), "text", remember);
    model->actions().loadNote(owned(812, "Safari"), nullptr,
                              [&](std::optional<std::string> body) { read.emplace(body); });
    fakes.settle();
    EXPECT_TRUE(toastIsError());
    // The expected text wraps the fake's message in a DBError step description, after "Save
    // failed: ".
    const std::string failure = "Save failed: " + DBError::step(fakes.store->failureMessage).description();
    EXPECT_EQ(toastText(), failure);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, std::optional<std::string>(failure));
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

// The receiver is destroyed before the executors run, so the answer never reaches the callback.
TEST_F(ActionsTest, NoteAnswerForAVanishedReceiverIsDropped) {
    build();
    fakes.store->notes["name:Safari"] = Note{"name:Safari", "Safari", "kept", "manual", 0};
    int answers = 0;
    auto receiver = std::make_unique<QObject>();
    model->actions().loadNote(owned(812, "Safari"), receiver.get(), [&](std::optional<std::string>) { ++answers; });
    receiver.reset();
    fakes.settle();
    EXPECT_EQ(answers, 0);
}

// ---- Settings ----

TEST_F(ActionsTest, TelemetrySwitchPingsOnlyWhenSwitchedOn) {
    build();
    const size_t before = fakes.utility->posted();
    model->settings().setTelemetryEnabled(false);
    EXPECT_FALSE(model->settings().telemetryEnabled());
    // Switching off posts no work.
    EXPECT_EQ(fakes.utility->posted(), before);
    model->settings().setTelemetryEnabled(true);
    model->settings().setTelemetryEnabled(true);
    EXPECT_TRUE(model->settings().telemetryEnabled());
    // Switching on twice pings twice: the setting is not compared with its previous value.
    EXPECT_EQ(fakes.utility->posted(), before + 2);  // one install-count ping each
}

TEST_F(ActionsTest, NotificationRequestPublishesTheAnswer) {
    build();
    // The fake notifier answers synchronously, so `answer` is set before requestNotifications
    // returns.
    fakes.notifier->granted = true;
    std::optional<bool> answer;
    model->settings().requestNotifications([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(model->settings().notificationsAuthorized());
    EXPECT_FALSE(model->toast()) << "a grant needs no word";
    fakes.notifier->granted = false;
    // No callback this time; the model still publishes the answer, and the fake counts the
    // request.
    model->settings().requestNotifications();
    EXPECT_FALSE(model->settings().notificationsAuthorized());
    EXPECT_EQ(fakes.notifier->requests, 2);
    // No service answered (none installed, or one that cannot start): the user is told.
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, "No notification service answered, so Quarn cannot show notifications.");
    EXPECT_TRUE(model->toast()->isError);
}

// ---- Startup items ----

TEST_F(ActionsTest, StartupScopeTable) {
    struct Case {
        const char* name;
        StartupScope scope;
        bool changeable;
    };
    const std::vector<Case> cases = {
        {"user agent", StartupScope::userAgent, true},     {"global agent", StartupScope::globalAgent, false},
        {"daemon", StartupScope::daemon, false},           {"system agent", StartupScope::systemAgent, false},
        {"system daemon", StartupScope::systemDaemon, false},
    };
    using Act = void (ModelActions::*)(const StartupItem&, ModelActions::Done);
    // Member pointers let one loop drive all three changes over every scope.
    const std::vector<std::pair<const char*, Act>> changes = {
        {"disable", &ModelActions::disableStartupItem},
        {"enable", &ModelActions::enableStartupItem},
        {"disable and quit", &ModelActions::disableAndQuitStartupItem},
    };
    for (const Case& c : cases) {
        for (const auto& [label, act] : changes) {
            SCOPED_TRACE(std::string(c.name) + ", " + label);
            build();
            startupCalls->clear();
            const size_t posted = fakes.actions->posted();
            (model->actions().*act)(startupItem("com.example.sync", c.scope), {});
            fakes.settle();
            if (c.changeable) {
                EXPECT_FALSE(toastIsError()) << toastText();
                EXPECT_EQ(startupCalls->size(), 1u);
            } else {
                EXPECT_EQ(toastText(), "Only your own login entries and services can be changed here.");
                EXPECT_TRUE(toastIsError());
                // The scope check runs before any work is posted on the actions executor.
                EXPECT_EQ(fakes.actions->posted(), posted);  // no work started
                EXPECT_TRUE(startupCalls->empty());
            }
        }
        // Quitting has no scope check: the process controller decides.
        SCOPED_TRACE(std::string(c.name) + ", quit");
        // A new model for the quit, after the change loop.
        build();
        const size_t before = signalsTo(1200).size();
        model->actions().quitStartupItem(startupItem("com.example.sync", c.scope, 1200));
        fakes.settle();
        EXPECT_EQ(toastText(), "Quit com.example.sync");
        // The item's pid 1200 gets a signal whatever its scope.
        EXPECT_GT(signalsTo(1200).size(), before);
    }
}

TEST_F(ActionsTest, StartupActionsToastResampleAndReload) {
    struct Case {
        const char* name;
        std::function<void(AppModel&, const StartupItem&)> act;
        std::optional<int32_t> pid;
        std::string toast;
        std::vector<std::string> calls;
        bool resamples;
    };
    // Disabling and enabling do not resample; the quitting actions do. Every action reads the
    // startup list again once.
    const std::vector<Case> cases = {
        {"disable",
         [](AppModel& m, const StartupItem& i) { m.actions().disableStartupItem(i); },
         1300,
         "Disabled at login: com.example.sync",
         {"disable com.example.sync"},
         false},
        {"enable",
         [](AppModel& m, const StartupItem& i) { m.actions().enableStartupItem(i); },
         std::nullopt,
         "Enabled at login: com.example.sync",
         {"enable com.example.sync"},
         false},
        {"quit a stopped item",
         [](AppModel& m, const StartupItem& i) { m.actions().quitStartupItem(i); },
         std::nullopt,
         "Quit com.example.sync",
         {},
         true},
        {"disable and quit",
         [](AppModel& m, const StartupItem& i) { m.actions().disableAndQuitStartupItem(i); },
         1300,
         "Disabled at login and quit: com.example.sync",
         {"disable com.example.sync"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        startupCalls->clear();
        const int samples = fakes.sampler->samples;
        const int scans = *fakes.startupScans;
        const size_t terms = signalsTo(1300).size();
        c.act(*model, startupItem("com.example.sync", StartupScope::userAgent, c.pid));
        fakes.settle();
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_FALSE(toastIsError());
        EXPECT_EQ(*startupCalls, c.calls);
        EXPECT_EQ(fakes.sampler->samples, samples + (c.resamples ? 1 : 0));
        EXPECT_EQ(*fakes.startupScans, scans + 1);
        // Only the quitting actions signal the item's process.
        EXPECT_EQ(signalsTo(1300).size() > terms, c.resamples && c.pid.has_value());
    }
}

TEST_F(ActionsTest, StartupFailureShowsItsTextAndReloadsNothing) {
    *startupFailure = StartupController::Failure::launchctl("Operation not permitted");
    build();
    // Taken before the failing action, to show it starts no scan.
    const int scans = *fakes.startupScans;
    model->actions().disableAndQuitStartupItem(startupItem("com.example.sync", StartupScope::userAgent, 1400));
    fakes.settle();
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(toastText(), "Operation not permitted");
    EXPECT_TRUE(signalsTo(1400).empty());  // the process is not quit after a failed disable
    // A failed change neither reloads the list nor resamples.
    EXPECT_EQ(*fakes.startupScans, scans);
    EXPECT_EQ(fakes.sampler->samples, 0);

    // A refused quit: the controller's refusal text.
    startupFailure->reset();
    // The same model runs a quit with no failure set, so the refusal comes from the controller
    // alone.
    model->actions().quitStartupItem(startupItem("WindowServer", StartupScope::systemAgent, 1401));
    fakes.settle();
    EXPECT_TRUE(toastIsError());
    EXPECT_EQ(toastText(), ProcessActionError::protectedProcess("WindowServer").description());
}

// For these sources the login switch decides, not the scope: a system autostart entry and a
// packaged service can be disabled, while a user unit without a switch cannot.
TEST_F(ActionsTest, LinuxItemsAreChangedWhenTheyHaveALoginSwitch) {
    struct Case {
        const char* name;
        StartupSource source;
        StartupScope scope;
        bool hasLoginSwitch;
        bool changeable;
    };
    const std::vector<Case> cases = {
        {"the user's autostart entry", StartupSource::autostart, StartupScope::userAgent, true, true},
        {"a system autostart entry", StartupSource::autostart, StartupScope::globalAgent, true, true},
        {"an enabled packaged service", StartupSource::userUnit, StartupScope::systemAgent, true, true},
        {"a static service of the user's", StartupSource::userUnit, StartupScope::userAgent, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        startupCalls->clear();
        StartupItem item = startupItem("x", c.scope);
        item.source = c.source;
        item.hasLoginSwitch = c.hasLoginSwitch;
        const size_t posted = fakes.actions->posted();
        model->actions().disableStartupItem(item);
        fakes.settle();
        if (c.changeable) {
            EXPECT_EQ(toastText(), "Disabled at login: x");
            EXPECT_EQ(*startupCalls, std::vector<std::string>{"disable x"});
        } else {
            // Refused before any work is posted, as with the scope check.
            EXPECT_EQ(toastText(), "This item cannot be enabled or disabled here.");
            EXPECT_TRUE(toastIsError());
            EXPECT_EQ(fakes.actions->posted(), posted);
        }
    }
}

TEST_F(ActionsTest, QuittingGoesThroughTheStartupControllerWhenThereIsOne) {
    build([this](ModelServices& s) {
        s.quitStartupItem = [calls = startupCalls](const StartupItem& item) { calls->push_back("quit " + item.label); };
    });
    StartupItem item = startupItem("sync.service", StartupScope::userAgent, 1500);
    item.source = StartupSource::userUnit;
    item.hasLoginSwitch = true;
    model->actions().quitStartupItem(item);
    fakes.settle();
    model->actions().disableAndQuitStartupItem(item);
    fakes.settle();
    // disableAndQuit calls disable before quit.
    EXPECT_EQ(*startupCalls, (std::vector<std::string>{"quit sync.service", "disable sync.service", "quit sync.service"}));
    EXPECT_EQ(toastText(), "Disabled at login and quit: sync.service");
    EXPECT_TRUE(signalsTo(1500).empty()) << "the controller stops it, not the model";

    // Items of the user's own without a login switch are quit all the same.
    StartupItem linked = startupItem("linked.service", StartupScope::userAgent, 1501);
    // A linked unit without a login switch, and an autostart entry for another desktop that is
    // already disabled. canManage is false for both, yet both are still quit through the
    // controller.
    linked.source = StartupSource::userUnit;
    linked.unitFileState = "linked";
    StartupItem elsewhere = startupItem("kde-tool.desktop", StartupScope::userAgent, 1502);
    elsewhere.source = StartupSource::autostart;
    elsewhere.otherDesktop = true;
    elsewhere.disabled = true;
    for (const StartupItem& item : {linked, elsewhere}) {
        SCOPED_TRACE(item.label);
        ASSERT_FALSE(item.canManage());
        startupCalls->clear();
        model->actions().quitStartupItem(item);
        fakes.settle();
        EXPECT_EQ(*startupCalls, std::vector<std::string>{"quit " + item.label});
        // The toast uses item.name(), not the label.
        EXPECT_EQ(toastText(), "Quit " + item.name());
        EXPECT_FALSE(toastIsError());
    }
}

// A service's main process (its manager started it) is restarted with its
// service, once the manager confirms it as the MainPID; a helper of the
// same service is only stopped, and the toast says so. The owner's unit
// label is never handed to launchctl.
TEST_F(ActionsTest, RestartingAServicesMainProcessRestartsTheServiceAndAHelperIsStopped) {
    // The tree is systemd as the user manager at 600, syncthing at 700 under it, and a helper at
    // 701 under 700; both processes belong to syncthing.service.
    FakeProcess manager;
    manager.entry = {600, 1, ownUid, "systemd", 1'700'000'000, 3};
    manager.unit = UnitPlacement{UnitPlacement::Manager::user, "init.scope", false};
    table.add(manager);
    FakeProcess service;
    service.entry = {700, 600, ownUid, "syncthing", 1'700'000'000, 3};
    service.path = "/usr/bin/syncthing";
    service.userService = "syncthing.service";
    table.add(service);
    FakeProcess helper;
    helper.entry = {701, 700, ownUid, "syncthing-inotify", 1'700'000'000, 3};
    helper.path = "/usr/bin/syncthing-inotify";
    helper.userService = "syncthing.service";
    table.add(helper);
    // The same runner also serves the systemctl commands: "show" answers MainPID 700, and every
    // other command succeeds silently.
    launchctl.setHandler([](const CommandRequest& request) {
        if (request.arguments.size() > 1 && request.arguments[1] == "show") return FakeCommandRunner::exited(0, "700\n");
        return FakeCommandRunner::exited(0, "");
    });
    build();
    const size_t runsBefore = launchctl.requests().size();
    model->actions().terminate(owned(700, "syncthing", Attribution::Kind::agent, "syncthing.service"), true);
    fakes.settle();
    auto runs = launchctl.requests();
    // Two runs for the main process: the MainPID query, then the service restart.
    ASSERT_EQ(runs.size(), runsBefore + 2);
    EXPECT_EQ(runs[runsBefore].arguments,
              (std::vector<std::string>{"--user", "show", "--property=MainPID", "--value", "--", "syncthing.service"}));
    EXPECT_EQ(runs.back().arguments, (std::vector<std::string>{"--user", "restart", "--", "syncthing.service"}));
    // Restarting the service replaces any signal to 700.
    EXPECT_TRUE(signalsTo(700).empty());
    EXPECT_EQ(toastText(), "Restarted syncthing");
    ASSERT_EQ(fakes.store->actions.size(), 1u);
    EXPECT_EQ(fakes.store->actions[0], (std::pair<std::string, std::string>{"restart", "syncthing pid 700"}));

    // The helper is not the MainPID, so it is stopped with a signal.
    model->actions().terminate(owned(701, "syncthing-inotify", Attribution::Kind::agent, "syncthing.service"), true);
    fakes.settle();
    EXPECT_EQ(launchctl.requests().size(), runsBefore + 2) << "neither systemctl nor launchctl runs";
    EXPECT_FALSE(signalsTo(701).empty());
    EXPECT_EQ(toastText(), "Stopped syncthing-inotify");
}

// Loads overlap (the page shown, an action's reload): a list read before
// the one shown describes an older state and is dropped.
TEST_F(ActionsTest, AnOlderStartupListNeverReplacesANewerOne) {
    // Each scan returns one item labelled with its scan number.
    auto scans = std::make_shared<int>(0);
    build([&](ModelServices& s) {
        s.scanStartupItems = [scans] {
            return std::vector<StartupItem>{startupItem("scan " + std::to_string(++*scans), StartupScope::userAgent)};
        };
    });
    model->inspector().loadStartupItems();
    model->inspector().loadStartupItems();
    // Neither load has run yet, so nothing counts as loaded.
    EXPECT_FALSE(model->inspector().startupLoadedAt());
    ASSERT_TRUE(fakes.utility->runNewest());  // the second load reads first ("scan 1") and ends first
    fakes.settle();                           // the first load reads later ("scan 2") and ends last
    ASSERT_EQ(model->inspector().startupItems().size(), 1u);
    // "scan 1" came from the newer load and stays. The older load's "scan 2" ends later and is
    // dropped.
    EXPECT_EQ(model->inspector().startupItems()[0].label, "scan 1");
    EXPECT_EQ(*scans, 2);
    EXPECT_TRUE(model->inspector().startupLoadedAt());
}

TEST_F(ActionsTest, LoadStartupItemsReplacesTheList) {
    // Two lists, handed out one per scan in order.
    auto lists = std::make_shared<std::vector<std::vector<StartupItem>>>(std::vector<std::vector<StartupItem>>{
        {startupItem("a", StartupScope::userAgent), startupItem("b", StartupScope::daemon)},
        {startupItem("c", StartupScope::userAgent)}});
    build([&](ModelServices& s) {
        s.scanStartupItems = [lists] {
            auto next = lists->front();
            lists->erase(lists->begin());
            return next;
        };
    });
    model->inspector().loadStartupItems();
    fakes.settle();
    ASSERT_EQ(model->inspector().startupItems().size(), 2u);
    EXPECT_EQ(model->inspector().startupItems()[1].label, "b");
    model->inspector().loadStartupItems();
    fakes.settle();
    ASSERT_EQ(model->inspector().startupItems().size(), 1u);
    EXPECT_EQ(model->inspector().startupItems()[0].label, "c");
}

// ---- Disk scan ----

TEST_F(ActionsTest, DiskCacheTable) {
    struct Case {
        const char* name;
        bool firstFindsSomething;
        double after;  // seconds between the end of the first scan and the second call
        bool force;
        bool scansAgain;
    };
    // A cached result holds for less than 600 s: at 599 s it is reused and at 600 s the scan runs
    // again. Force always scans, and an empty result is never reused.
    const std::vector<Case> cases = {
        {"unforced within 600 s", true, 300, false, false},
        {"forced within 600 s", true, 300, true, true},
        {"unforced at 599 s", true, 599, false, false},
        {"unforced at 600 s", true, 600, false, true},
        {"unforced after 11 minutes", true, 660, false, true},
        {"unforced after an empty result", false, 5, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *diskScans = 0;
        *diskResult = c.firstFindsSomething ? std::vector<AppDiskUsage>{diskEntry("com.a")} : std::vector<AppDiskUsage>{};
        build();
        // The first scan always runs.
        model->inspector().scanDisk(false);
        fakes.settle();
        ASSERT_EQ(*diskScans, 1);
        ASSERT_FALSE(model->inspector().diskScanning());
        fakes.clock->advance(c.after);
        bool done = false;
        model->inspector().scanDisk(c.force, [&] { done = true; });
        fakes.settle();
        // `done` runs whether or not a second scan happens.
        EXPECT_TRUE(done);
        EXPECT_EQ(*diskScans, c.scansAgain ? 2 : 1);
    }
}

TEST_F(ActionsTest, DiskScanPublishesItsResultsInOrder) {
    *diskResult = {diskEntry("com.big"), diskEntry("com.small")};
    build();
    std::vector<std::string> order;
    QObject context;
    QObject::connect(&model->inspector(), &InspectorState::diskUsageChanged, &context,
                     [&] { order.push_back("usage"); });
    QObject::connect(&model->inspector(), &InspectorState::diskScannedAtChanged, &context,
                     [&] { order.push_back("scannedAt"); });
    QObject::connect(&model->inspector(), &InspectorState::diskScanDurationChanged, &context,
                     [&] { order.push_back("duration"); });
    QObject::connect(&model->inspector(), &InspectorState::diskScanningChanged, &context,
                     [&] { order.push_back(model->inspector().diskScanning() ? "scanning" : "idle"); });
    // Scanning moves the fake clock by 42 s, which becomes the reported duration.
    whileScanning = [&](const DiskScanner::ProgressHandler&, const std::stop_token&) { fakes.clock->advance(42); };

    model->inspector().scanDisk(false);
    // Scanning, progress 0 and "Preparing…" are set at once, before any work runs.
    EXPECT_TRUE(model->inspector().diskScanning());
    EXPECT_EQ(model->inspector().diskProgress(), 0);
    EXPECT_EQ(model->inspector().diskCurrent(), L10n::t("Preparing…"));
    // A second call while one runs changes nothing.
    const size_t queued = fakes.utility->pending();
    const size_t published = order.size();
    // A forced call during a scan adds no work and emits nothing.
    model->inspector().scanDisk(true);
    EXPECT_EQ(fakes.utility->pending(), queued);
    EXPECT_EQ(order.size(), published);
    fakes.settle();

    // The results come first, then scannedAt, the duration, and idle last.
    EXPECT_EQ(order, (std::vector<std::string>{"scanning", "usage", "scannedAt", "duration", "idle"}));
    ASSERT_EQ(model->inspector().diskUsage().size(), 2u);
    EXPECT_EQ(model->inspector().diskUsage()[0].id, "com.big");
    EXPECT_DOUBLE_EQ(model->inspector().diskScanDuration(), 42);
    // scannedAt is the clock at the end of the scan, 42 s after it started.
    EXPECT_EQ(model->inspector().diskScannedAt(), fakes.clock->now());
}

TEST_F(ActionsTest, DiskProgressIsPublishedAtMostEveryFifthOfASecond) {
    build();
    int progressChanges = 0;
    int currentChanges = 0;
    QObject context;
    QObject::connect(&model->inspector(), &InspectorState::diskProgressChanged, &context, [&] { ++progressChanges; });
    QObject::connect(&model->inspector(), &InspectorState::diskCurrentChanged, &context, [&] { ++currentChanges; });
    std::vector<double> seen;
    QObject::connect(&model->inspector(), &InspectorState::diskProgressChanged, &context,
                     [&] { seen.push_back(model->inspector().diskProgress()); });
    // 1000 reports over one second, each a new item.
    whileScanning = [&](const DiskScanner::ProgressHandler& report, const std::stop_token&) {
        // 1000 reports 1 ms apart span one second of fake time.
        for (int i = 1; i <= 1000; ++i) {
            report(DiskScanner::Progress{i / 1000.0, "item " + std::to_string(i)});
            fakes.clock->advance(0.001);
        }
    };
    model->inspector().scanDisk(false);
    fakes.settle();
    // The start, then one copy per 0.2 s of scanning.
    EXPECT_EQ(progressChanges, 1 + 5);
    EXPECT_EQ(currentChanges, 1 + 5);
    // The first polled copy is taken 0.2 s in, after 200 reports of 0.001 each.
    EXPECT_DOUBLE_EQ(seen[1], 0.2);
    // After the scan the last polled values stay, and the poll has stopped.
    const double last = model->inspector().diskProgress();
    const std::string current = model->inspector().diskCurrent();
    // Five more seconds pass without any further change.
    advance(5);
    EXPECT_EQ(progressChanges, 6);
    EXPECT_EQ(model->inspector().diskProgress(), last);
    EXPECT_EQ(model->inspector().diskCurrent(), current);
    // No poll stays scheduled on the fake clock.
    EXPECT_EQ(fakes.clock->pendingCalls(), 0u);
}

TEST_F(ActionsTest, SelectionSurvivesOnlyWhileTheNewResultsHoldIt) {
    build();
    *diskResult = {diskEntry("com.a"), diskEntry("com.b")};
    // Set before the scan, and kept while the new results contain com.b.
    model->inspector().setSelectedDiskID(std::string("com.b"));
    model->inspector().scanDisk(true);
    fakes.settle();
    EXPECT_EQ(model->inspector().selectedDiskID(), std::optional<std::string>("com.b"));

    *diskResult = {diskEntry("com.a")};
    model->inspector().scanDisk(true);
    fakes.settle();
    // Dropped once com.b is missing from the results.
    EXPECT_FALSE(model->inspector().selectedDiskID());

    // A scan never sets a selection of its own.
    model->inspector().scanDisk(true);
    fakes.settle();
    EXPECT_FALSE(model->inspector().selectedDiskID());
}

TEST_F(ActionsTest, QuitStopsARunningDiskScanWithoutWaiting) {
    build();
    std::optional<bool> stopSeen;
    whileScanning = [&](const DiskScanner::ProgressHandler&, const std::stop_token& stop) {
        // A zero timeout keeps shutdown from waiting for the scan it is called from.
        model->shutdown(std::chrono::milliseconds(0));  // the app quits while the scan runs
        stopSeen = stop.stop_requested();
    };
    *diskResult = {diskEntry("com.a")};
    model->inspector().scanDisk(false);
    fakes.settle();
    ASSERT_TRUE(stopSeen);
    EXPECT_TRUE(*stopSeen);
    EXPECT_TRUE(model->inspector().diskUsage().empty());  // nothing is published after quitting
    // diskScanning stays true, because the end of the scan is not published after shutdown.
    EXPECT_TRUE(model->inspector().diskScanning());
}

}  // namespace
}  // namespace quarn::test
