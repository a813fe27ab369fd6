// The model's history state: what it read from the history store (growth,
// the machine timeline, incidents, software changes, energy, a growth
// instance's series, the store's statistics), the collector's status and
// the app's and collector's own cost, and the growth board's selection.
// Reads run on the history executor's one thread; a failed read keeps the
// previous value. Everything is empty or none before the first successful
// load and while the app has no history store.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/HistoryOpenFailure.h"
#include "app/model/SelfCostMeter.h"
// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "kit/control/AgentInstaller.h"
#pragma pop_macro("signals")
#include "kit/model/AppChange.h"
#include "kit/model/EnergyUsage.h"
#include "kit/model/GrowthRow.h"
#include "kit/model/Incident.h"
#include "kit/model/MachinePoint.h"
#include "kit/model/SeriesPoint.h"

namespace quarn {

class HistorySource;
class LiveState;
struct ModelCore;

class HistoryState : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    // The app's and the collector's own cost, for the settings page.
    using SelfUsage = quarn::SelfUsage;

    // The live loop refreshes history this often, seconds; without a store
    // it tries to open it again as often.
    static constexpr double historyIntervalSeconds = 60.0;

    // `live` receives the swap trend each refresh reads. The timeline's
    // window starts from QUARN_DAYS when it holds a whole number.
    HistoryState(ModelCore& core, LiveState& live);
    ~HistoryState() override;
    HistoryState(const HistoryState&) = delete;
    HistoryState& operator=(const HistoryState&) = delete;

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

    // The growth board's selection; the setter publishes only on a real change.
    const std::optional<int64_t>& selectedGrowthID() const { return selectedGrowthID_; }
    void setSelectedGrowthID(std::optional<int64_t> id);
    // The first growth row with the selected id; absent when none matches.
    std::optional<GrowthRow> selectedGrowth() const;

    // Whether the history store is open (known once the history thread's first job ran).
    bool hasHistory() const;

    void refreshHistory(Done done = {});
    void setTimelineDays(int64_t days, Done done = {});
    void changeGrowthDays(int64_t days, Done done = {});
    void loadSeries(const GrowthRow& row, int64_t hours, Done done = {});
    void loadEnergyUsage(std::optional<int64_t> hours, Done done = {});

signals:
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
    void energyUsageChanged();
    void energyHoursChanged();
    void seriesChanged();
    void impactTimelineChanged();
    void seriesHoursChanged();
    void selectedGrowthIDChanged();

private:
    friend class AppModel;
    friend class ModelActions;

    struct HistoryActor;
    struct SelfReadings;
    struct RefreshRun;
    // What became of a job on the history store.
    struct StoreOutcome {
        bool missing = false;              // there is no store: the job did not run
        std::optional<std::string> error;  // the job threw: its description
    };

    // The store is opened by the history thread's first job.
    void openAtStart();
    // Due in the live loop: the interval passed since the last complete
    // refresh, and, without a store, since the last attempt to open it.
    bool refreshDue(double now) const;
    void historyStep(const std::shared_ptr<RefreshRun>& run, int step);
    void finishRefresh(const std::shared_ptr<RefreshRun>& run, SelfReadings readings);
    // Publishes the outcome of an attempt to open the store.
    void openAttempted(std::optional<HistoryOpenFailure> failure);
    void readTimelineWindow(int64_t days, Done done);
    void readQuarnDays();
    // Runs `work` on the history thread against the open store and hands
    // the outcome to `then` on the GUI thread.
    void runOnStore(std::function<void(HistorySource&)> work, std::function<void(StoreOutcome)> then);
    // Reads the collector's status, publishes it and hands it to `then`.
    void readAgentStatus(std::function<void(const AgentInstaller::Status&)> then);

    ModelCore& core_;
    LiveState& live_;
    std::shared_ptr<HistoryActor> history_;  // touched on the history thread only (the pointer itself is fixed)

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
    std::optional<int64_t> selectedGrowthID_;

    bool historyUnavailable_ = false;                           // the latest attempt to open the store failed
    std::optional<double> lastHistoryDone_;                     // monotonic seconds of the last complete refresh
    std::optional<double> lastOpenAttempt_;                     // monotonic seconds of the last failed store open
    SelfCostMeter selfCost_;
    uint64_t seriesRequest_ = 0;                 // counts loadSeries calls; a reply of an older call is dropped
};

}  // namespace quarn
