/*
 * Publishes live samples, suspicious-process findings and heat readings on the GUI thread, while
 * the work runs elsewhere: sampling and the suspicious rules run on the live executor through a
 * shared LiveActor, and heat is read on the utility executor and through the power-profiles
 * service. Each publish replaces its field and emits its change signal. The verdict is made again
 * whenever the machine figures or the swap trend change. After a sample, memory grown for a burst
 * of processes can be handed back.
 */
#include "app/model/LiveState.h"

#include <algorithm>
#include <utility>

#include "app/model/LiveSampling.h"
#include "app/model/ModelCore.h"
#include "kit/analysis/Diagnoser.h"
#include "kit/support/SpareRoom.h"
#include "kit/text/L10n.h"

namespace quarn {

// The live executor's side: the sampler, built on that thread at first use.
struct LiveState::LiveActor {
    std::function<std::unique_ptr<LiveSampling>()> make;
    std::unique_ptr<LiveSampling> sampler;

    // The services' factory makes the sampler on the first call, which runs on the live executor,
    // so it is built on the thread that uses it.
    LiveSampling& get() {
        if (!sampler) sampler = make();
        return *sampler;
    }
};

// The two halves of one heat refresh, joined on the GUI thread.
struct LiveState::HeatRead {
    // One answer is the platform reading from the utility executor; the other is the
    // power-profiles answer, or the direct call made when that service is absent.
    int pending = 2;  // answers still to come
    std::optional<int> thermalState;
    std::optional<bool> platformLowPower;
    std::optional<std::string> profile;  // the service's active profile
};

LiveState::LiveState(ModelCore& core) : core_(core), live_(std::make_shared<LiveActor>()) {
    live_->make = core_.services.makeLiveSampler;
}

LiveState::~LiveState() = default;

const std::unordered_map<int32_t, EnrichedProcess>& LiveState::processesByPid() const {
    // The map is built lazily: publishLive clears it and the flag, and the first reader after that
    // fills it from every group's processes.
    if (processesByPidMade_) return processesByPid_;
    processesByPidMade_ = true;
    for (const AppGroup& group : groups_) {
        for (const EnrichedProcess& process : group.processes) processesByPid_.insert_or_assign(process.pid(), process);
    }
    return processesByPid_;
}

// ---- Selection ----

void LiveState::setSelectedGroupID(std::optional<std::string> id) {
    if (id == selectedGroupID_) return;
    selectedGroupID_ = std::move(id);
    emit selectedGroupIDChanged();
}

std::optional<AppGroup> LiveState::selectedGroup() const {
    if (!selectedGroupID_) return std::nullopt;
    for (const AppGroup& group : groups_) {
        if (group.id == *selectedGroupID_) return group;
    }
    return std::nullopt;
}

// ---- Sampling ----

void LiveState::refreshLive(bool deep, Done done) {
    if (core_.stopped) return;
    // A deep refresh also runs the suspicious scan, so the periodic scan's clock restarts here.
    if (deep) lastSuspiciousScan_ = core_.monotonicSeconds();
    core_.runThen(
        this, *core_.services.liveExecutor, [live = live_, deep] { return live->get().sample(deep); },
        [this, deep, done = std::move(done)](LiveOutput output) mutable {
            publishLive(std::move(output));
            if (deep) {
                runSuspiciousScan(std::move(done));
            } else {
                ModelCore::finish(done);
            }
        });
}

void LiveState::publishLive(LiveOutput output) {
    // Taken by value and moved in: the groups hold every process, copied on each tick otherwise.
    groups_ = std::move(output.groups);
    appIcons_ = std::move(output.appIcons);
    emit groupsChanged();
    processesByPid_.clear();
    processesByPidMade_ = false;
    emit processesByPidChanged();
    machine_ = std::move(output.machine);
    emit machineChanged();
    publishVerdict();
    processCount_ = output.processCount;
    emit processCountChanged();
    sampleMs_ = output.sampleMs;
    emit sampleMsChanged();
    sampleCPUMs_ = output.sampleCPUMs;
    emit sampleCPUMsChanged();
    lastSampleAt_ = output.date;
    emit lastSampleAtChanged();
    liveBaseline_ = output.cpuBaseline;

    // Only a pressure above 1 reaches the notifier, which gets the verdict's headline (empty when
    // there is none) and the pressure label.
    if (machine_->pressure > 1 && core_.services.notifier) {
        core_.services.notifier->maybeNotifyPressure(verdict_ ? verdict_->headline : std::string(),
                                                     machine_->pressureLabel());
    }
    releaseAfterBurst(processCount_);
}

void LiveState::releaseAfterBurst(int64_t processes) {
    largestSinceRelease_ = std::max(largestSinceRelease_, processes);
    // Example: a largest count of 1000 and 400 now gives 800 <= 1000 and a gap of 600 >= 256, so
    // memory is released and the peak resets to 400. A largest count of 300 and 100 now passes the
    // half test, but the gap is only 200, so nothing happens.
    const bool passed = processes * 2 <= largestSinceRelease_ && largestSinceRelease_ - processes >= burstMargin;
    if (passed) {
        largestSinceRelease_ = processes;
        spare_room::shrinkBuckets(processesByPid_);
        // Two samples ask the allocator: this one and the next.
        heapReturnsDue_ = 2;
    }
    if (heapReturnsDue_ == 0) return;
    --heapReturnsDue_;
    // The pages have followed this sample already (the signals above are
    // direct), so most of what the burst took is free by now; the rest (the
    // views' deferred layouts, the samplers' next pass) is by the next
    // sample, which asks again. The allocator walks its heaps off the GUI
    // thread.
    if (const auto heap = core_.services.heap) core_.services.utilityExecutor->post([heap] { heap->returnFreeMemory(); });
}

void LiveState::publishVerdict() {
    // No verdict can be made before the first sample's machine figures; a swap trend that arrives
    // earlier is stored and waits for them.
    if (!machine_) return;
    verdict_ = Diagnoser::verdict(*machine_, groups_, swapTrend_);
    emit verdictChanged();
}

void LiveState::publishSwapTrend(std::optional<SwapTrend> trend) {
    swapTrend_ = std::move(trend);
    emit swapTrendChanged();
    publishVerdict();
}

// ---- Suspicious processes ----

bool LiveState::suspiciousScanDue(double now) const {
    // A sample without a CPU baseline never makes the scan due, whatever the time.
    if (!liveBaseline_) return false;
    return !lastSuspiciousScan_ || now - *lastSuspiciousScan_ > suspiciousIntervalSeconds;
}

void LiveState::runSuspiciousScan(double now, Done done) {
    lastSuspiciousScan_ = now;
    runSuspiciousScan(std::move(done));
}

void LiveState::runSuspiciousScan(Done done) {
    core_.runThen(
        this, *core_.services.liveExecutor, [live = live_] { return live->get().findSuspicious(); },
        [this, done = std::move(done)](std::vector<Suspicion> found) {
            suspicious_ = std::move(found);
            emit suspiciousChanged();
            ModelCore::finish(done);
        });
}

void LiveState::rebuildSuspicious(Done done) {
    if (core_.stopped || !lastSuspiciousScan_) return ModelCore::finish(done);
    runSuspiciousScan(std::move(done));
}

void LiveState::deepScan(Done done) {
    refreshLive(true, [this, done = std::move(done)] {
        if (core_.toast) core_.toast(L10n::t("Deep scan finished: attribution refined from open files"), false);
        ModelCore::finish(done);
    });
}

// ---- Machine heat ----

void LiveState::refreshHeat(Done done) {
    if (core_.stopped) return;
    // Every caller's done is kept, including those arriving while a read runs; all of them are
    // finished together when that read completes.
    if (done) heatWaiting_.push_back(std::move(done));
    if (heatReading_) return;
    heatReading_ = true;

    auto read = std::make_shared<HeatRead>();
    const auto arrived = [this, read] {
        // Only the second of the two answers publishes, and the heat signal fires only when the
        // thermal state or the low-power mode actually differs.
        if (--read->pending > 0) return;
        heatReading_ = false;
        // Low-power mode is derived from the platform's own flag together with the active profile.
        const Heat next{read->thermalState, PowerProfiles::lowPowerMode(read->platformLowPower, read->profile)};
        const bool changed = next.thermalState != heat_.thermalState || next.lowPowerMode != heat_.lowPowerMode;
        heat_ = next;
        if (changed) emit heatChanged();
        for (Done& waiting : std::exchange(heatWaiting_, {})) ModelCore::finish(waiting);
    };

    struct PlatformReading {
        std::optional<int> thermalState;
        std::optional<bool> lowPower;
    };
    core_.runThen(
        this, *core_.services.utilityExecutor,
        [power = core_.services.power] {
            if (!power) return PlatformReading{};
            return PlatformReading{power->thermalState(), power->lowPowerMode()};
        },
        [read, arrived](PlatformReading reading) {
            read->thermalState = reading.thermalState;
            read->platformLowPower = reading.lowPower;
            arrived();
        });

    // Without the service, its half counts as arrived at once and the profile stays absent.
    if (!core_.services.powerProfiles) {
        arrived();
        return;
    }
    QPointer<LiveState> self(this);
    core_.services.powerProfiles->activeProfile([self, read, arrived](std::optional<std::string> profile) {
        if (!self || self->core_.stopped) return;
        read->profile = std::move(profile);
        arrived();
    });
}

}  // namespace quarn
