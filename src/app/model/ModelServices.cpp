#include "app/model/ModelServices.h"

#include <QThread>

#include <algorithm>

#include "app/model/HistoryLoader.h"
#include "app/model/LiveSampler.h"
#include "app/model/PoolExecutor.h"
#include "app/model/QtScheduler.h"
#include "app/model/SerialExecutor.h"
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
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

}  // namespace

ModelServices ModelServices::system() {
    ModelServices services;
    services.clock = lifelong(Clock::system());
    services.scheduler = std::make_shared<QtScheduler>();

    services.liveExecutor = std::make_shared<SerialExecutor>("quarn-live");
    services.historyExecutor = std::make_shared<SerialExecutor>("quarn-history");
    services.actionExecutor = std::make_shared<PoolExecutor>(4);
    services.utilityExecutor = std::make_shared<PoolExecutor>(std::clamp(QThread::idealThreadCount() / 2, 2, 4));

    services.environment = lifelong(EnvironmentVariables::system());
    services.defaults = lifelong(UserDefaults::standard());
    TelemetryClient& telemetry = TelemetryClient::shared();
    telemetry.setTransport(&CurlHttpTransport::shared());
    services.telemetry = lifelong(telemetry);

    services.makeLiveSampler = [] { return std::make_unique<LiveSampler>(); };
    services.openHistory = [] { return std::make_unique<HistoryLoader>(Paths::databaseURL()); };

    services.collector = std::make_shared<InstallerCollectorControl>();
    services.ownPid = Identity::system().ownPID();
    services.readUsage = [](int32_t pid) { return ProcessSampler::rusage(pid); };

    services.migrateLegacyData = [] { Paths::migrateLegacyDataIfNeeded(); };
    services.configureLanguage = [](UserDefaults& defaults) { L10n::configure(defaults); };

    services.scanDocker = [] { return DockerScanner::scan(); };
    services.scanStartupItems = [] { return StartupScanner::scan(); };
    services.scanDisk = [](const DiskScanner::Options& options, const DiskScanner::ProgressHandler& progress,
                           const std::stop_token& stop) { return DiskScanner().scan(options, progress, stop); };

    services.processes = lifelong(ProcessController::system());
    services.disableStartupItem = [](const StartupItem& item) { StartupController::disable(item); };
    services.enableStartupItem = [](const StartupItem& item) { StartupController::enable(item); };
    return services;
}

}  // namespace quarn
