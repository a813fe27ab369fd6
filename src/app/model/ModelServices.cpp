/*
 * Builds the ModelServices of the running program. Each member either points at a process-wide
 * singleton or at an object made here. The executors are one serial thread each for live sampling
 * and history, plus two pools. Each blocking service is a thin lambda over the kit's scanners and
 * controllers. Singletons are handed out through non-owning shared pointers, so the struct's
 * shared-pointer interface holds without anything deleting them. Crash capture is adapted to
 * CrashHandling so that its uploads run on the utility pool.
 */
#include "app/model/ModelServices.h"

#include <QThread>

#include <algorithm>

#include "app/model/CrashReporter.h"
#include "app/model/DBusPowerProfiles.h"
#include "app/model/HistoryLoader.h"
#include "app/model/LiveSampler.h"
#include "app/model/NotificationManager.h"
#include "app/model/PoolExecutor.h"
#include "app/model/QtScheduler.h"
#include "app/model/SerialExecutor.h"
#include "kit/inspect/DockerWatch.h"
#include "kit/startup/StartupController.h"
#include "kit/startup/StartupScanner.h"
#include "kit/support/Paths.h"
#include "kit/telemetry/TelemetryClient.h"
#include "kit/text/L10n.h"
#include "platform/Identity.h"
#include "platform/net/CurlHttpTransport.h"

namespace quarn {

namespace {

// A shared pointer to an object that lives for the whole process.
template <typename T>
std::shared_ptr<T> lifelong(T& object) {
    // Aliasing constructor with an empty owner: the result points at `object` but owns nothing,
    // has a use count of zero and never deletes it, so `object` must outlive every copy.
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

// Crash capture as the model's start-up uses it: the process's reporter,
// its uploads spread over the utility pool.
class ReporterCrashHandling final : public CrashHandling {
public:
    ReporterCrashHandling(std::shared_ptr<Executor> utility, std::shared_ptr<TelemetryClient> telemetry)
        : utility_(std::move(utility)), telemetry_(std::move(telemetry)) {}

    void install() override { CrashReporter::shared().install(); }
    void uploadPending() override {
        // Each upload job the reporter hands over is posted to the utility pool; the lambda
        // captures its own copy of the pool's shared pointer rather than this handler.
        CrashReporter::shared().uploadPending(*telemetry_, [utility = utility_](std::function<void()> job) {
            utility->post(std::move(job));
        });
    }

private:
    std::shared_ptr<Executor> utility_;
    std::shared_ptr<TelemetryClient> telemetry_;
};

}  // namespace

ModelServices ModelServices::system() {
    ModelServices services;
    services.clock = lifelong(Clock::system());
    services.scheduler = std::make_shared<QtScheduler>();

    // Every thread of the model gets its own signal stack, so a crash there is still reported.
    const auto prepare = [] { CrashReporter::prepareThread(); };
    services.liveExecutor = std::make_shared<SerialExecutor>("quarn-live", prepare);
    services.historyExecutor = std::make_shared<SerialExecutor>("quarn-history", prepare);
    services.actionExecutor = std::make_shared<PoolExecutor>(4, prepare);
    // Half the hardware threads, kept between 2 and 4: 8 gives 4, 2 gives 1 and is raised to 2, 12
    // gives 6 and is cut to 4.
    services.utilityExecutor = std::make_shared<PoolExecutor>(std::clamp(QThread::idealThreadCount() / 2, 2, 4), prepare);

    services.environment = lifelong(EnvironmentVariables::system());
    services.defaults = lifelong(UserDefaults::standard());
    TelemetryClient& telemetry = TelemetryClient::shared();
    // The shared client gets the shared curl transport before the model receives its pointer.
    telemetry.setTransport(&CurlHttpTransport::shared());
    services.telemetry = lifelong(telemetry);

    services.makeLiveSampler = [] { return std::make_unique<LiveSampler>(); };
    services.openHistory = [] { return std::make_unique<HistoryLoader>(Paths::databaseURL()); };

    services.collector = std::make_shared<InstallerCollectorControl>();
    services.ownPid = Identity::system().ownPID();
    services.readUsage = [](int32_t pid) { return ProcessSampler::rusage(pid); };
    services.helpers = [] { return HelperProcess::usage(); };

    services.migrateLegacyData = [] { Paths::migrateLegacyDataIfNeeded(); };
    services.configureLanguage = [](UserDefaults& defaults) { L10n::configure(defaults); };

    // Both Docker lambdas capture the same DockerWatch, so the scheduled scan and the on-demand
    // scan work on one watcher's state, which the captures keep alive.
    auto docker = std::make_shared<DockerWatch>();
    services.scanDocker = [docker] { return docker->scan(); };
    services.scanDockerOnSchedule = [docker] { return docker->scanIfDue(); };
    services.scanStartupItems = [] { return StartupScanner::scan(); };
    services.scanDisk = [](const DiskScanner::Options& options, const DiskScanner::ProgressHandler& progress,
                           const std::stop_token& stop) { return DiskScanner().scan(options, progress, stop); };

    services.processes = lifelong(ProcessController::system());
    services.disableStartupItem = [](const StartupItem& item) { StartupController::disable(item); };
    services.enableStartupItem = [](const StartupItem& item) { StartupController::enable(item); };
    services.quitStartupItem = [](const StartupItem& item) { StartupController::quit(item); };

    services.notifier = lifelong(NotificationManager::shared());
    // Must follow the lines that set utilityExecutor and telemetry, because the handler copies
    // those two pointers now; built earlier, it would hold null pointers.
    services.crashes = std::make_shared<ReporterCrashHandling>(services.utilityExecutor, services.telemetry);
    services.power = PowerState::sysfs("/sys");
    services.powerProfiles = std::make_shared<DBusPowerProfiles>(QDBusConnection::systemBus());
    services.heap = lifelong(HeapMemory::system());
    return services;
}

}  // namespace quarn
