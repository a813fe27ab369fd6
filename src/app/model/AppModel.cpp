#include "app/model/AppModel.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>

#include "app/model/HistoryState.h"
#include "app/model/InspectorState.h"
#include "app/model/LiveState.h"
#include "app/model/ModelActions.h"
#include "app/model/ModelCore.h"
#include "app/model/SettingsState.h"

namespace quarn {

// ---- Creation and start-up ----

AppModel::AppModel(ModelServices services, QObject* parent)
    : QObject(parent), core_(std::make_unique<ModelCore>(std::move(services))) {
    const ModelServices& s = core_->services;
    // The earlier product's job and data: launchctl and file moves, so off this thread.
    if (s.utilityExecutor) {
        s.utilityExecutor->post([collector = s.collector, migrate = s.migrateLegacyData] {
            if (collector) collector->removeLegacyAgentIfNeeded();
            if (migrate) migrate();
        });
    }
    settings_ = std::make_unique<SettingsState>(*core_);
    live_ = std::make_unique<LiveState>(*core_);
    history_ = std::make_unique<HistoryState>(*core_, *live_);
    inspector_ = std::make_unique<InspectorState>(*core_);
    actions_ = std::make_unique<ModelActions>(*core_, *live_, *history_, *inspector_);
    core_->toast = [this](const std::string& text, bool isError) { showToast(text, isError); };
    // Findings carry texts made in the language of their scan; the other
    // parts look theirs up when shown.
    connect(settings_.get(), &SettingsState::languageChanged, live_.get(), [this] { live_->rebuildSuspicious(); });
}

AppModel::~AppModel() { shutdown(); }

const ModelServices& AppModel::services() const { return core_->services; }

void AppModel::start() {
    if (started_ || core_->stopped) return;
    started_ = true;
    const ModelServices& s = core_->services;

    if (s.utilityExecutor && s.collector) {
        s.utilityExecutor->post([collector = s.collector] {
            const std::optional<std::filesystem::path> agent = collector->agentBinaryPath();
            if (!agent) return;
            // An entry that starts another build's agent counts too: the
            // upgrade points it at this one.
            const AgentInstaller::Status status = collector->status();
            if (status.installed || status.hasEntry()) collector->ensureCurrent(agent->string());
        });
    }
    inspector_->loadStartupItems();
    inspector_->loadDockerSummary();
    if (s.crashes) {
        s.crashes->install();
        if (s.utilityExecutor) s.utilityExecutor->post([crashes = s.crashes] { crashes->uploadPending(); });
    }
    settings_->refreshRemoteConfig([this] {
        if (!core_->services.notifier) return;
        QPointer<SettingsState> settings(settings_.get());
        core_->services.notifier->isAuthorized([settings, core = core_.get()](bool authorized) {
            if (settings && !core->stopped) settings->setNotificationsAuthorized(authorized);
        });
    });
    history_->openAtStart();
    liveLoopStep();
}

void AppModel::shutdown(std::chrono::milliseconds wait) {
    if (core_->stopped) return;
    core_->stopped = true;
    const ModelServices& s = core_->services;
    if (s.scheduler) s.scheduler->cancelAll();
    inspector_->stopDiskScan();
    // Live and history share the wait: each may finish its current job.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto remaining = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    if (s.liveExecutor) s.liveExecutor->shutdown(remaining());
    if (s.historyExecutor) s.historyExecutor->shutdown(remaining());
    // Actions and scans run programs with their own time-outs; nobody waits on them.
    if (s.actionExecutor) s.actionExecutor->shutdown(std::chrono::milliseconds(0));
    if (s.utilityExecutor) s.utilityExecutor->shutdown(std::chrono::milliseconds(0));
}

// ---- Toasts ----

void AppModel::showToast(const std::string& text, bool isError) {
    toast_ = Toast{QUuid::createUuid(), text, isError};
    emit toastChanged();
    if (!core_->services.scheduler || core_->stopped) return;
    QPointer<AppModel> self(this);
    core_->services.scheduler->schedule(toastSeconds, [self, text] {
        if (!self || !self->toast_ || self->toast_->text != text) return;
        self->toast_.reset();
        emit self->toastChanged();
    });
}

// ---- Live loop and maintenance ----

void AppModel::liveLoopStep() {
    if (core_->stopped) return;
    live_->refreshLive(false, [this] {
        maintenanceTick([this] {
            if (core_->stopped || !core_->services.scheduler) return;
            QPointer<AppModel> self(this);
            core_->services.scheduler->schedule(livePauseSeconds, [self] {
                if (self) self->liveLoopStep();
            });
        });
    });
}

void AppModel::maintenanceTick(Done done) {
    // One reading of the clock decides all three, so a slow history refresh
    // does not push the Docker test back.
    const double now = core_->monotonicSeconds();

    auto docker = [this, now, done = std::move(done)]() mutable {
        if (lastDockerScan_ && now - *lastDockerScan_ <= dockerIntervalSeconds) return ModelCore::finish(done);
        lastDockerScan_ = now;
        inspector_->loadScheduledDockerSummary(std::move(done));
    };
    auto history = [this, now, docker = std::move(docker)]() mutable {
        if (!history_->refreshDue(now)) return docker();
        history_->refreshHistory(std::move(docker));
    };
    // The rules judge CPU figures, so they wait for a sample that has a baseline.
    if (!live_->suspiciousScanDue(now)) return history();
    live_->runSuspiciousScan(now, std::move(history));
}

}  // namespace quarn
