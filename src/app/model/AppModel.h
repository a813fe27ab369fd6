// The app's one model: every page, the tray panel, the footer and the menu
// commands read its published state and start its operations. It lives on
// the GUI thread and never blocks it: sampling runs on the live executor,
// history reads on the history executor, actions and scans on the pools;
// results come back as plain values and are published here, each with its
// change signal. Operations never fail to their caller: outcomes become
// published state and toasts. An operation's optional `done` is called on
// the GUI thread once the operation has published everything it publishes.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/model/HistoryOpenFailure.h"
#include "app/model/LiveSampling.h"
#include "app/model/ModelServices.h"
#include "kit/analysis/AppGroup.h"
#include "kit/analysis/Suspicion.h"
#include "kit/analysis/Verdict.h"
// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "kit/control/AgentInstaller.h"
#pragma pop_macro("signals")
#include "kit/disk/AppDiskUsage.h"
#include "kit/inspect/DockerScanner.h"
#include "kit/model/AppChange.h"
#include "kit/model/EnergyUsage.h"
#include "kit/model/EnrichedProcess.h"
#include "kit/model/GrowthRow.h"
#include "kit/model/Incident.h"
#include "kit/model/MachinePoint.h"
#include "kit/model/MachineSample.h"
#include "kit/model/SelfStats.h"
#include "kit/model/SeriesPoint.h"
#include "kit/model/SwapTrend.h"
#include "kit/startup/StartupItem.h"
#include "kit/text/L10n.h"

namespace quarn {

class AppModel : public QObject {
    Q_OBJECT

public:
    // A short message at the bottom of the main window.
    struct Toast {
        QUuid id;              // new for every toast, so an equal text still restarts the animation
        std::string text;      // already localised
        bool isError = false;  // the message reports a failure
    };

    // The app's and the collector's own cost, for the settings page.
    struct SelfUsage {
        std::optional<double> appCPU;           // percent of one core over up to the last 600 s (at least 120 s)
        std::optional<uint64_t> appFootprint;   // bytes
        std::optional<double> agentCPU;         // percent of one core, same window, same collector PID throughout
        std::optional<uint64_t> agentFootprint; // bytes
        std::optional<int32_t> agentPid;        // the collector's PID as the status reports it
        std::optional<SelfStats> stats;         // database size, row counts, the collector's timings
    };

    using Done = std::function<void()>;
    // A note save's outcome: absent when it was kept, else why not (localised).
    using NoteSaved = std::function<void(const std::optional<std::string>& failure)>;

    // Timings of the live loop and maintenance, seconds.
    static constexpr double livePauseSeconds = 2.0;
    static constexpr double suspiciousIntervalSeconds = 30.0;
    static constexpr double historyIntervalSeconds = 60.0;
    static constexpr double dockerIntervalSeconds = 30.0;
    static constexpr double toastSeconds = 2.8;
    // Self-cost window: readings older than this are dropped; a figure needs this much.
    static constexpr double selfCostWindowSeconds = 600.0;
    static constexpr double selfCostMinimumSeconds = 120.0;
    static constexpr const char* onboardingDoneKey = "QuarnOnboardingDone";

    // Creation: initial state, the language from the settings, the
    // onboarding flag, the telemetry mirrors and QUARN_DAYS. Nothing blocks:
    // the legacy clean-up is queued on the utility executor.
    explicit AppModel(ModelServices services, QObject* parent = nullptr);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // The once-only start-up; later calls do nothing.
    void start();
    bool isStarted() const { return started_; }
    // At quit: stops the loop and every timer, lets the live and history
    // executors finish their current job for at most `wait`, and ends the
    // pools without waiting on a hung program.
    void shutdown(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

    // ---- Live state (replaced by every live sample) ----
    const std::vector<AppGroup>& groups() const { return groups_; }
    // App group id -> icon name or file of its desktop entry; published with the groups.
    const std::unordered_map<std::string, std::string>& appIcons() const { return appIcons_; }
    const std::unordered_map<int32_t, EnrichedProcess>& processesByPid() const { return processesByPid_; }
    const std::optional<MachineSample>& machine() const { return machine_; }
    const std::optional<Verdict>& verdict() const { return verdict_; }
    const std::optional<SwapTrend>& swapTrend() const { return swapTrend_; }
    int64_t processCount() const { return processCount_; }
    const std::optional<double>& lastSampleAt() const { return lastSampleAt_; }  // Unix seconds
    double sampleMs() const { return sampleMs_; }
    double sampleCPUMs() const { return sampleCPUMs_; }
    const std::vector<Suspicion>& suspicious() const { return suspicious_; }

    // ---- History state ----
    const std::vector<GrowthRow>& growth() const { return growth_; }
    int64_t growthDays() const { return growthDays_; }
    const std::vector<MachinePoint>& timeline() const { return timeline_; }
    const std::vector<Incident>& incidents() const { return incidents_; }
    int64_t timelineDays() const { return timelineDays_; }
    const std::vector<AppChange>& appChanges() const { return appChanges_; }
    const std::optional<AgentInstaller::Status>& agentStatus() const { return agentStatus_; }
    // The collector's PID as the last status read gave it.
    std::optional<int32_t> collectorPid() const { return agentStatus_ ? agentStatus_->pid : std::nullopt; }
    const std::vector<std::pair<std::string, int64_t>>& dbStats() const { return dbStats_; }
    const std::optional<SelfUsage>& selfUsage() const { return selfUsage_; }
    int64_t dbSize() const { return dbSize_; }
    const std::optional<std::string>& historyError() const { return historyError_; }
    // The latest attempt to open the history database failed: its file and
    // why. Absent once an open succeeds. Published with historyErrorChanged.
    const std::optional<HistoryOpenFailure>& historyOpenFailure() const { return historyOpenFailure_; }
    const std::optional<double>& lastHistoryAt() const { return lastHistoryAt_; }  // Unix seconds
    const std::vector<EnergyUsage>& energyUsage() const { return energyUsage_; }
    int64_t energyHours() const { return energyHours_; }
    const std::vector<SeriesPoint>& series() const { return series_; }
    const std::vector<MachinePoint>& impactTimeline() const { return impactTimeline_; }
    int64_t seriesHours() const { return seriesHours_; }

    // ---- Inspector state ----
    const std::vector<StartupItem>& startupItems() const { return startupItems_; }
    const std::optional<DockerSummary>& docker() const { return docker_; }
    const std::vector<AppDiskUsage>& diskUsage() const { return diskUsage_; }
    bool diskScanning() const { return diskScanning_; }
    double diskProgress() const { return diskProgress_; }
    const std::string& diskCurrent() const { return diskCurrent_; }
    const std::optional<double>& diskScannedAt() const { return diskScannedAt_; }  // Unix seconds
    double diskScanDuration() const { return diskScanDuration_; }

    // ---- Selections (a setter publishes only on a real change) ----
    const std::optional<std::string>& selectedGroupID() const { return selectedGroupID_; }
    void setSelectedGroupID(std::optional<std::string> id);
    // The first group with the selected id; absent when none matches.
    std::optional<AppGroup> selectedGroup() const;
    const std::optional<int64_t>& selectedGrowthID() const { return selectedGrowthID_; }
    void setSelectedGrowthID(std::optional<int64_t> id);
    // The first growth row with the selected id; absent when none matches.
    std::optional<GrowthRow> selectedGrowth() const;
    const std::optional<std::string>& selectedDiskID() const { return selectedDiskID_; }
    void setSelectedDiskID(std::optional<std::string> id);

    // ---- Settings and shell state (pages write these; publish on a real change) ----
    const std::optional<Toast>& toast() const { return toast_; }
    AppLanguage language() const { return language_; }
    void setLanguage(AppLanguage language);
    bool notificationsAuthorized() const { return notificationsAuthorized_; }
    void setNotificationsAuthorized(bool authorized);
    bool telemetryEnabled() const { return telemetryEnabled_; }
    bool crashReportsEnabled() const { return crashReportsEnabled_; }
    void setCrashReportsEnabled(bool enabled);
    bool showOnboarding() const { return showOnboarding_; }
    void setShowOnboarding(bool show);

    // ---- Operations ----
    // A toast, cleared 2.8 s later when the toast then shown has the same text.
    void showToast(const std::string& text, bool isError = false);

    // One live sample (with the open-files pass when `deep`), published.
    void refreshLive(bool deep, Done done = {});
    // A deep sample, a suspicious scan over it, then a toast.
    void deepScan(Done done = {});
    void loadDockerSummary(Done done = {});
    // Sends the install-count ping (only while install counts are on).
    void refreshRemoteConfig(Done done = {});

    void refreshHistory(Done done = {});
    void setTimelineDays(int64_t days, Done done = {});
    void changeGrowthDays(int64_t days, Done done = {});
    void loadSeries(const GrowthRow& row, int64_t hours, Done done = {});
    void loadEnergyUsage(std::optional<int64_t> hours, Done done = {});

    void terminate(const EnrichedProcess& process, bool restart, Done done = {});
    void setPaused(const EnrichedProcess& process, bool paused, Done done = {});
    void terminateAll(const std::vector<EnrichedProcess>& processes, Done done = {});
    void installAgent(Done done = {});
    void uninstallAgent(Done done = {});
    // The note on the process's program, given to `result` on the GUI
    // thread; absent without a note, on a failed read or without a history
    // store. Dropped when `receiver` is gone by then.
    void loadNote(const EnrichedProcess& process, QObject* receiver,
                  std::function<void(std::optional<std::string>)> result);
    // Keeps the text as the note on the process's program. A failed save
    // shows "Save failed: %@"; `done` gets the reason, also when there is
    // no history store (which shows no toast).
    void saveNote(const EnrichedProcess& process, const std::string& text, NoteSaved done = {});
    void setTelemetryEnabled(bool enabled);

    void loadStartupItems(Done done = {});
    void disableStartupItem(const StartupItem& item, Done done = {});
    void enableStartupItem(const StartupItem& item, Done done = {});
    void quitStartupItem(const StartupItem& item, Done done = {});
    void disableAndQuitStartupItem(const StartupItem& item, Done done = {});
    void scanDisk(bool force, Done done = {});
    // Asks for the right to show notifications and publishes the answer as
    // `notificationsAuthorized`; `done` (optional) gets the answer.
    void requestNotifications(std::function<void(bool)> done = {});

    // ---- Machine heat (read when a page that shows it asks) ----
    struct Heat {
        std::optional<int> thermalState;  // thermal_level: 0 nominal … 3 critical; absent: nothing readable
        bool lowPowerMode = false;
    };
    const Heat& heat() const { return heat_; }
    // Reads the thermal state on the utility executor and asks the
    // power-profiles service, then publishes both at once. A call while a
    // read runs adds no second read; its `done` comes with the running one.
    void refreshHeat(Done done = {});

    // Whether the history store is open (known once the history thread's first job ran).
    bool hasHistory() const;
    const ModelServices& services() const { return services_; }

signals:
    void groupsChanged();
    void processesByPidChanged();
    void machineChanged();
    void verdictChanged();
    void swapTrendChanged();
    void processCountChanged();
    void lastSampleAtChanged();
    void sampleMsChanged();
    void sampleCPUMsChanged();
    void suspiciousChanged();
    void growthChanged();
    void growthDaysChanged();
    void timelineChanged();
    void incidentsChanged();
    void timelineDaysChanged();
    void appChangesChanged();
    void agentStatusChanged();
    void dbStatsChanged();
    void selfUsageChanged();
    void dbSizeChanged();
    void historyErrorChanged();
    void lastHistoryAtChanged();
    void startupItemsChanged();
    void energyUsageChanged();
    void energyHoursChanged();
    void dockerChanged();
    void languageChanged();
    void diskUsageChanged();
    void diskScanningChanged();
    void diskProgressChanged();
    void diskCurrentChanged();
    void diskScannedAtChanged();
    void diskScanDurationChanged();
    void selectedDiskIDChanged();
    void selectedGroupIDChanged();
    void selectedGrowthIDChanged();
    void seriesChanged();
    void impactTimelineChanged();
    void seriesHoursChanged();
    void toastChanged();
    void showOnboardingChanged();
    void notificationsAuthorizedChanged();
    void telemetryEnabledChanged();
    void crashReportsEnabledChanged();
    void heatChanged();

private:
    struct LiveActor;
    struct HistoryActor;
    struct UsageReading;
    struct SelfReadings;
    struct RefreshRun;

    // Runs `scan` on a utility thread and publishes its summary as docker.
    void loadDocker(const std::function<DockerSummary()>& scan, Done done);
    // Runs `work` on `executor` and hands its result to `then` on the GUI
    // thread, unless the model is gone or shut down by then.
    template <typename Work, typename Then>
    void runThen(Executor& executor, Work work, Then then);
    // Calls `then` on the GUI thread (a queued call), unless the model is gone.
    template <typename Then>
    void deliver(Then then);
    static void finish(const Done& done) {
        if (done) done();
    }

    void publishLive(LiveOutput output);
    void publishVerdict();
    void liveLoopStep();
    void maintenanceTick(Done done);
    void runSuspiciousScan(Done done);
    void historyStep(const std::shared_ptr<RefreshRun>& run, int step);
    void finishRefresh(const std::shared_ptr<RefreshRun>& run, SelfReadings readings);
    // Publishes the outcome of an attempt to open the store.
    void openAttempted(std::optional<HistoryOpenFailure> failure);
    SelfUsage measureSelfCost(const SelfReadings& readings);
    void readTimelineWindow(int64_t days, Done done);

    // Actions (AppModelActions.cpp)
    enum class StartupChange { disable, enable, quit, disableAndQuit };
    struct DiskScanProgress;
    // What became of a job on the history store.
    struct StoreOutcome {
        bool missing = false;              // there is no store: the job did not run
        std::optional<std::string> error;  // the job threw: its description
    };
    // Runs `work` on the history thread against the open store and hands
    // the outcome to `then` on the GUI thread.
    void runOnStore(std::function<void(HistorySource&)> work, std::function<void(StoreOutcome)> then);
    // After a process action: the event (with a store), the toast, a new live sample.
    void concludeProcessAction(const std::optional<std::string>& failure, const std::string& kind,
                               const std::string& detail, const std::string& message, bool isError, Done done);
    void changeStartupItem(const StartupItem& item, StartupChange change, Done done);
    void scheduleDiskPoll(const std::shared_ptr<DiskScanProgress>& progress, uint64_t run);
    void publishDiskProgress(double fraction, const std::string& current);
    void readAgentStatus(std::function<void(const AgentInstaller::Status&)> then);
    double monotonicSeconds() const;
    void readQuarnDays();
    // Settings that cannot be read are moved aside before anything is
    // written to them; the privacy switches they may have held off stay off.
    void setAsideUnreadableSettings(UserDefaults& defaults);

    ModelServices services_;
    std::shared_ptr<LiveActor> live_;        // touched on the live thread only (the pointer itself is fixed)
    std::shared_ptr<HistoryActor> history_;  // touched on the history thread only (the pointer itself is fixed)

    // Live state
    std::vector<AppGroup> groups_;
    std::unordered_map<std::string, std::string> appIcons_;
    std::unordered_map<int32_t, EnrichedProcess> processesByPid_;
    std::optional<MachineSample> machine_;
    std::optional<Verdict> verdict_;
    std::optional<SwapTrend> swapTrend_;
    int64_t processCount_ = 0;
    std::optional<double> lastSampleAt_;
    double sampleMs_ = 0;
    double sampleCPUMs_ = 0;
    std::vector<Suspicion> suspicious_;

    // History state
    std::vector<GrowthRow> growth_;
    int64_t growthDays_ = 7;
    std::vector<MachinePoint> timeline_;
    std::vector<Incident> incidents_;
    int64_t timelineDays_ = 7;
    std::vector<AppChange> appChanges_;
    std::optional<AgentInstaller::Status> agentStatus_;
    std::vector<std::pair<std::string, int64_t>> dbStats_;
    std::optional<SelfUsage> selfUsage_;
    int64_t dbSize_ = 0;
    std::optional<std::string> historyError_;
    std::optional<HistoryOpenFailure> historyOpenFailure_;
    std::optional<double> lastHistoryAt_;
    std::vector<EnergyUsage> energyUsage_;
    int64_t energyHours_ = 1;
    std::vector<SeriesPoint> series_;
    std::vector<MachinePoint> impactTimeline_;
    int64_t seriesHours_ = 24;

    // Inspector state
    std::vector<StartupItem> startupItems_;
    std::optional<DockerSummary> docker_;
    std::vector<AppDiskUsage> diskUsage_;
    bool diskScanning_ = false;
    double diskProgress_ = 0;
    std::string diskCurrent_;
    std::optional<double> diskScannedAt_;
    double diskScanDuration_ = 0;

    // Selections
    std::optional<std::string> selectedDiskID_;
    std::optional<std::string> selectedGroupID_;
    std::optional<int64_t> selectedGrowthID_;

    // Shell and settings
    std::optional<Toast> toast_;
    AppLanguage language_ = AppLanguage::english;
    bool showOnboarding_ = false;
    bool notificationsAuthorized_ = false;
    bool telemetryEnabled_ = true;
    bool crashReportsEnabled_ = true;

    // Machine heat
    struct HeatRead;
    Heat heat_;
    std::vector<Done> heatWaiting_;  // the `done` of every refreshHeat call since the running read began
    bool heatReading_ = false;

    // Plain fields
    bool started_ = false;
    bool stopped_ = false;                     // shutdown() ran: nothing more is started or published
    bool historyUnavailable_ = false;          // the latest attempt to open the store failed
    bool liveBaseline_ = false;                // the latest live sample had CPU figures from a baseline
    std::optional<double> lastSuspiciousScan_; // monotonic seconds; absent: never
    std::optional<double> lastDockerScan_;     // monotonic seconds; absent: never
    std::optional<double> lastHistoryDone_;    // monotonic seconds of the last complete refresh
    std::optional<double> lastOpenAttempt_;    // monotonic seconds of the last failed store open
    std::vector<std::pair<uint64_t, double>> appUsageHistory_;  // (CPU ns, monotonic s), oldest first
    struct AgentUsage {
        uint64_t cpu = 0;          // CPU time, nanoseconds
        int32_t agentPid = 0;      // the collector's PID at the reading
        double t = 0;              // monotonic seconds of the reading
    };
    std::vector<AgentUsage> agentUsageHistory_;  // oldest first
    uint64_t seriesRequest_ = 0;  // counts loadSeries calls; a reply of an older call is dropped
    uint64_t diskScanRun_ = 0;               // counts disk scans; a poll of an ended scan stops
    std::optional<double> diskScanEnded_;    // monotonic seconds at the end of the last disk scan
    std::stop_source diskStop_;              // stops the running disk scan at quit
};

// ---- Hand-over between executors and the GUI thread ----

template <typename Then>
void AppModel::deliver(Then then) {
    // Queued on the application object, which outlives the model; the
    // QPointer is checked on the GUI thread, where the model dies.
    QPointer<AppModel> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, then = std::move(then)]() mutable {
            if (self && !self->stopped_) then();
        },
        Qt::QueuedConnection);
}

template <typename Work, typename Then>
void AppModel::runThen(Executor& executor, Work work, Then then) {
    if (stopped_) return;
    QPointer<AppModel> self(this);
    executor.post([self, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, then = std::move(then), result = std::move(result)]() mutable {
                if (self && !self->stopped_) then(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace quarn
