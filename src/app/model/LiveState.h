// The model's live state: the app groups, processes and machine figures of
// the latest live sample (replaced every 2 seconds; empty or none before
// the first one), the verdict over them, the suspicious-process findings,
// the roster's selection and the machine's heat. Sampling runs on the live
// executor; each result is published here with its change signal.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/analysis/AppGroup.h"
#include "kit/analysis/Suspicion.h"
#include "kit/analysis/Verdict.h"
#include "kit/model/EnrichedProcess.h"
#include "kit/model/MachineSample.h"
#include "kit/model/SwapTrend.h"

namespace quarn {

struct LiveOutput;
struct ModelCore;

class LiveState : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    // The machine's heat, read when a page that shows it asks.
    struct Heat {
        std::optional<int> thermalState;  // thermal_level: 0 nominal … 3 critical; absent: nothing readable
        std::optional<bool> lowPowerMode;  // absent: no source can say
    };

    // The suspicious-process rules run again after this many seconds.
    static constexpr double suspiciousIntervalSeconds = 30.0;
    // A sample with fewer than half the processes of the largest sample
    // since the last release, and at least burstMargin fewer, follows a
    // burst of processes: the memory it took is given back.
    static constexpr int64_t burstMargin = 256;

    explicit LiveState(ModelCore& core);
    ~LiveState() override;
    LiveState(const LiveState&) = delete;
    LiveState& operator=(const LiveState&) = delete;

    const std::vector<AppGroup>& groups() const { return groups_; }
    // App group id -> icon name or file of its desktop entry; published with the groups.
    const std::unordered_map<std::string, std::string>& appIcons() const { return appIcons_; }
    // Every process of the groups by PID (a PID met twice keeps the last
    // one). Made when first asked after a sample: the roster never asks.
    const std::unordered_map<int32_t, EnrichedProcess>& processesByPid() const;
    const std::optional<MachineSample>& machine() const { return machine_; }
    const std::optional<Verdict>& verdict() const { return verdict_; }
    // The 6-hour swap trend, read from the history store at each history refresh.
    const std::optional<SwapTrend>& swapTrend() const { return swapTrend_; }
    int64_t processCount() const { return processCount_; }
    const std::optional<double>& lastSampleAt() const { return lastSampleAt_; }  // Unix seconds
    double sampleMs() const { return sampleMs_; }
    double sampleCPUMs() const { return sampleCPUMs_; }
    const std::vector<Suspicion>& suspicious() const { return suspicious_; }

    // The roster's selection; the setter publishes only on a real change.
    const std::optional<std::string>& selectedGroupID() const { return selectedGroupID_; }
    void setSelectedGroupID(std::optional<std::string> id);
    // The first group with the selected id; absent when none matches.
    std::optional<AppGroup> selectedGroup() const;

    // One live sample (with the open-files pass when `deep`), published.
    void refreshLive(bool deep, Done done = {});
    // A deep sample, a suspicious scan over it, then a toast.
    void deepScan(Done done = {});
    // After a language switch: the findings, whose texts were made in the
    // old language, are made again over the latest sample (once a scan has
    // run; the periodic scan keeps its time).
    void rebuildSuspicious(Done done = {});

    const Heat& heat() const { return heat_; }
    // Reads the thermal state on the utility executor and asks the
    // power-profiles service, then publishes both at once. A call while a
    // read runs adds no second read; its `done` comes with the running one.
    void refreshHeat(Done done = {});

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
    void selectedGroupIDChanged();
    void heatChanged();

private:
    friend class AppModel;
    friend class HistoryState;

    struct LiveActor;
    struct HeatRead;

    void publishLive(LiveOutput output);
    // After a burst of processes, gives back what it took: the containers
    // sized for it shrink, and the allocator is asked to hand its free
    // memory back to the system (the pages shrink their own containers as
    // they follow the sample).
    void releaseAfterBurst(int64_t processes);
    void publishVerdict();
    void publishSwapTrend(std::optional<SwapTrend> trend);
    // The live loop runs the rules only on a sample with CPU figures from a
    // baseline, and not more often than the interval.
    bool suspiciousScanDue(double now) const;
    void runSuspiciousScan(double now, Done done);
    void runSuspiciousScan(Done done);

    ModelCore& core_;
    std::shared_ptr<LiveActor> live_;  // touched on the live thread only (the pointer itself is fixed)

    std::vector<AppGroup> groups_;
    std::unordered_map<std::string, std::string> appIcons_;
    mutable std::unordered_map<int32_t, EnrichedProcess> processesByPid_;
    mutable bool processesByPidMade_ = true;  // processesByPid_ holds the processes of groups_
    std::optional<MachineSample> machine_;
    std::optional<Verdict> verdict_;
    std::optional<SwapTrend> swapTrend_;
    int64_t processCount_ = 0;
    std::optional<double> lastSampleAt_;
    double sampleMs_ = 0;
    double sampleCPUMs_ = 0;
    std::vector<Suspicion> suspicious_;
    std::optional<std::string> selectedGroupID_;

    int64_t largestSinceRelease_ = 0;           // processes of the largest sample since the last release
    int heapReturnsDue_ = 0;                    // samples that still ask the allocator for its free memory
    bool liveBaseline_ = false;                 // the latest live sample had CPU figures from a baseline
    std::optional<double> lastSuspiciousScan_;  // monotonic seconds; absent: never

    Heat heat_;
    std::vector<Done> heatWaiting_;  // the `done` of every refreshHeat call since the running read began
    bool heatReading_ = false;
};

}  // namespace quarn
