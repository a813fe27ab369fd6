// Everything the model works through, handed to it at construction: clock
// and scheduler, the four executors, settings, environment, the two actors'
// factories and the blocking services. system() wires the running machine;
// tests fill the same struct with fakes (ManualExecutor, ManualClock, ...).
//
// Blocking members are only ever called from an executor's thread, never
// from the GUI thread. Shared pointers keep each service alive for jobs that
// are still queued or running when the model goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/model/CollectorControl.h"
#include "app/model/CrashHandling.h"
#include "app/model/EnvironmentVariables.h"
#include "app/model/Executor.h"
#include "app/model/HistorySource.h"
#include "app/model/LiveSampling.h"
#include "app/model/PowerProfiles.h"
#include "app/model/PressureNotifier.h"
#include "app/model/Scheduler.h"
// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "kit/control/ProcessController.h"
#include "platform/HelperProcess.h"
#pragma pop_macro("signals")
#include "kit/disk/AppDiskUsage.h"
#include "kit/disk/DiskScanner.h"
#include "kit/inspect/DockerScanner.h"
#include "kit/sampling/ProcessSampler.h"
#include "kit/startup/StartupItem.h"
#include "platform/Clock.h"
#include "platform/HeapMemory.h"
#include "platform/PowerState.h"
#include "platform/UserDefaults.h"

namespace quarn {

class TelemetryClient;

struct ModelServices {
    // Wall clock, monotonic clock and this process's CPU time.
    std::shared_ptr<const Clock> clock;
    // Delayed calls on the GUI thread.
    std::shared_ptr<Scheduler> scheduler;

    // The live sampler's thread and the history loader's thread (each one
    // thread, first in first out), a pool for user actions and one for scans.
    std::shared_ptr<Executor> liveExecutor;
    std::shared_ptr<Executor> historyExecutor;
    std::shared_ptr<Executor> actionExecutor;
    std::shared_ptr<Executor> utilityExecutor;

    std::shared_ptr<const EnvironmentVariables> environment;
    // The app's settings (onboarding flag, language).
    std::shared_ptr<UserDefaults> defaults;
    // Install counts and crash-report switches; hello() is called on a utility thread.
    std::shared_ptr<TelemetryClient> telemetry;

    // Builds the live-sampling actor; called once, on the live thread.
    std::function<std::unique_ptr<LiveSampling>()> makeLiveSampler;
    // Opens the history store; called on the history thread. Throws what
    // the store throws (DBError, filesystem errors).
    std::function<std::unique_ptr<HistorySource>()> openHistory;

    std::shared_ptr<const CollectorControl> collector;
    // This program's PID and a resource-usage reader (absent when unreadable).
    int32_t ownPid = 0;
    std::function<std::optional<ProcessSampler::RUsage>(int32_t pid)> readUsage;
    // This program's helper processes (the icon worker), whose cost counts
    // as its own: the CPU time of those ended, the PIDs of those running.
    std::function<HelperProcess::Usage()> helpers;

    // Start-up housekeeping, run on a utility thread.
    std::function<void()> migrateLegacyData;
    // Applies the language stored in the defaults (L10n); run at creation.
    std::function<void(UserDefaults&)> configureLanguage;

    // Scans, run on a utility thread. The live loop's Docker scans go to
    // scanDockerOnSchedule, which may answer with the last summary instead
    // of running the tool (DockerWatch); absent, scanDocker serves them too.
    std::function<DockerSummary()> scanDocker;
    std::function<DockerSummary()> scanDockerOnSchedule;
    std::function<std::vector<StartupItem>()> scanStartupItems;
    std::function<std::vector<AppDiskUsage>(const DiskScanner::Options&, const DiskScanner::ProgressHandler&,
                                            const std::stop_token&)>
        scanDisk;

    // User actions, run on an action thread.
    std::shared_ptr<const ProcessController> processes;
    // Throw StartupController::Failure.
    std::function<void(const StartupItem&)> disableStartupItem;
    std::function<void(const StartupItem&)> enableStartupItem;
    // Ends a startup item's running process (a service through its
    // manager); throws StartupController::Failure or ProcessActionError.
    // Absent: the process controller stops the item's PID.
    std::function<void(const StartupItem&)> quitStartupItem;

    // Absent: no notifications, no crash capture.
    std::shared_ptr<PressureNotifier> notifier;
    std::shared_ptr<CrashHandling> crashes;

    // The machine's heat and power: read on a utility thread (absent: the
    // thermal state stays unknown), and the power-profiles service, asked on
    // the GUI thread (absent: none runs).
    std::shared_ptr<PowerState> power;
    std::shared_ptr<PowerProfiles> powerProfiles;

    // The allocator, asked on a utility thread to give back its free memory
    // once a burst of processes has passed (absent: never asked).
    std::shared_ptr<const HeapMemory> heap;

    // The running machine: real samplers, the store at Paths::databaseURL,
    // the system's installer, scanners and controllers, Qt timers, a
    // dedicated thread each for live and history, pools for actions and
    // scans, desktop notifications over D-Bus and the crash reporter.
    // Call it on the GUI thread once the application object exists.
    static ModelServices system();
};

}  // namespace quarn
