/*
 * Runs the inspector's scans (startup items, Docker summary and disk usage) on the utility
 * executor and publishes each result on the GUI thread. Startup loads and disk polls carry run
 * numbers so that work from an older call is dropped. A disk scan shares a mutex-guarded progress
 * record with its worker, and a self-rescheduling poll copies that record into the model every 0.2
 * seconds until the scan ends. Only one disk scan runs at a time, and a recent non-empty result is
 * reused unless the scan is forced.
 */
#include "app/model/InspectorState.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/model/ModelCore.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

// How often a running disk scan's progress is copied into the model.
constexpr double diskPollSeconds = 0.2;
// An unforced disk scan within this many seconds of one that found something is skipped.
constexpr double diskCacheSeconds = 600.0;

}  // namespace

// Shared by one disk scan's worker (writes) and the model's poll (reads).
struct InspectorState::DiskScanProgress {
    std::mutex lock;
    DiskScanner::Progress value;  // the scanner's latest report; guarded by `lock`
};

InspectorState::InspectorState(ModelCore& core) : core_(core) {}

InspectorState::~InspectorState() = default;

void InspectorState::setSelectedDiskID(std::optional<std::string> id) {
    if (id == selectedDiskID_) return;
    selectedDiskID_ = std::move(id);
    emit selectedDiskIDChanged();
}

// ---- Scans ----

double InspectorState::monotonicSeconds() const { return core_.monotonicSeconds(); }

void InspectorState::loadStartupItems(Done done) {
    if (core_.stopped) return;
    // Runs are numbered on the GUI thread, and a run's results are published only when it is newer
    // than the run last shown.
    const uint64_t run = ++startupLoadRun_;
    const double startedAt = core_.monotonicSeconds();
    core_.runThen(
        this, *core_.services.utilityExecutor,
        [scan = core_.services.scanStartupItems] { return scan ? scan() : std::vector<StartupItem>{}; },
        [this, run, startedAt, done = std::move(done)](std::vector<StartupItem> items) {
            // A scan started before the shown one describes an older state.
            if (run > startupShownRun_) {
                // Example: if runs 1 and 2 overlap and 2 returns first, 2 is shown; when 1 returns
                // later, 1 > 2 fails and its results are dropped.
                startupShownRun_ = run;
                startupItems_ = std::move(items);
                // The load time is when the scan started, which matches the state the scan
                // describes.
                startupLoadedAt_ = startedAt;
                emit startupItemsChanged();
            }
            ModelCore::finish(done);
        });
}

void InspectorState::loadDockerSummary(Done done) { loadDocker(core_.services.scanDocker, std::move(done)); }

void InspectorState::loadScheduledDockerSummary(Done done) {
    const auto& services = core_.services;
    // The scheduled path falls back to the ordinary Docker scan when no scheduled one is
    // configured.
    loadDocker(services.scanDockerOnSchedule ? services.scanDockerOnSchedule : services.scanDocker, std::move(done));
}

void InspectorState::loadDocker(const std::function<DockerSummary()>& scan, Done done) {
    if (core_.stopped) return;
    // Docker results carry no run number, so whichever scan finishes last is shown.
    core_.runThen(
        this, *core_.services.utilityExecutor, [scan] { return scan ? scan() : DockerSummary{}; },
        [this, done = std::move(done)](DockerSummary summary) {
            docker_ = std::move(summary);
            emit dockerChanged();
            ModelCore::finish(done);
        });
}

// ---- Disk scan ----

void InspectorState::scanDisk(bool force, Done done) {
    if (core_.stopped) return;
    // A request made during a running scan is not queued; its done runs at once.
    if (diskScanning_) return ModelCore::finish(done);
    // The last results stand for a while, unless they were empty.
    const double startedAt = core_.monotonicSeconds();
    // Example: the last scan ended at 1,000 s with results. An unforced request at 1,500 s (500 <
    // 600) is skipped, and one at 1,700 s runs.
    if (!force && diskScanEnded_ && !diskUsage_.empty() && startedAt - *diskScanEnded_ < diskCacheSeconds) {
        return ModelCore::finish(done);
    }

    diskScanning_ = true;
    emit diskScanningChanged();
    const std::string preparing = L10n::t("Preparing…");
    // The model and the shared record both start at 0 and the same text, so the first poll cannot
    // show numbers left from the previous scan.
    diskProgress_ = 0;
    emit diskProgressChanged();
    diskCurrent_ = preparing;
    emit diskCurrentChanged();

    auto progress = std::make_shared<DiskScanProgress>();
    progress->value = DiskScanner::Progress{0, preparing};
    // A fresh stop source for each scan, so a stop requested for an earlier scan does not carry
    // over; the worker receives only its token.
    diskStop_ = std::stop_source();
    // The poll chain is tagged with this number and ends once the number no longer matches.
    const uint64_t run = ++diskScanRun_;
    scheduleDiskPoll(progress, run);

    core_.runThen(
        this, *core_.services.utilityExecutor,
        [scan = core_.services.scanDisk, progress, stop = diskStop_.get_token()] {
            // Without a scanner the scan completes at once with no results.
            if (!scan) return std::vector<AppDiskUsage>{};
            const DiskScanner::Options options(false, DiskScanner::appMinimumOrphanBytes);
            return scan(
                options,
                [progress](const DiskScanner::Progress& report) {
                    // Runs on the worker's thread; the lock pairs with the poll's copy.
                    std::lock_guard lock(progress->lock);
                    progress->value = report;
                },
                stop);
        },
        [this, startedAt, done = std::move(done)](std::vector<AppDiskUsage> found) {
            // diskScanning_ false ends the poll.
            diskUsage_ = std::move(found);
            emit diskUsageChanged();
            diskScannedAt_ = core_.services.clock->now();
            emit diskScannedAtChanged();
            const double endedAt = core_.monotonicSeconds();
            diskScanEnded_ = endedAt;
            diskScanDuration_ = endedAt - startedAt;
            emit diskScanDurationChanged();
            diskScanning_ = false;
            emit diskScanningChanged();

            // A selection that the new results no longer contain is cleared.
            if (selectedDiskID_ &&
                std::none_of(diskUsage_.begin(), diskUsage_.end(),
                             [this](const AppDiskUsage& usage) { return usage.id == *selectedDiskID_; })) {
                setSelectedDiskID(std::nullopt);
            }
            ModelCore::finish(done);
        });
}

void InspectorState::scheduleDiskPoll(const std::shared_ptr<DiskScanProgress>& progress, uint64_t run) {
    // Without a scheduler no progress shows while scanning, but the results still arrive.
    if (!core_.services.scheduler) return;
    // The QPointer becomes null when the state is destroyed, so a late poll does nothing.
    QPointer<InspectorState> self(this);
    core_.services.scheduler->schedule(diskPollSeconds, [self, progress, run] {
        // Ends the chain when the object is gone, the core has stopped, the scan has finished or a
        // newer scan has started.
        if (!self || self->core_.stopped || !self->diskScanning_ || self->diskScanRun_ != run) return;
        DiskScanner::Progress latest;
        {
            std::lock_guard lock(progress->lock);
            // The value is copied under the lock and published outside it, so the worker never
            // waits on the model's signal handlers.
            latest = progress->value;
        }
        self->publishDiskProgress(latest.fraction, latest.current);
        // Each poll schedules the next one, so one chain runs per scan.
        self->scheduleDiskPoll(progress, run);
    });
}

void InspectorState::publishDiskProgress(double fraction, const std::string& current) {
    // Each field emits only on a real change, so a poll with unchanged progress emits nothing.
    if (fraction != diskProgress_) {
        diskProgress_ = fraction;
        emit diskProgressChanged();
    }
    if (current != diskCurrent_) {
        diskCurrent_ = current;
        emit diskCurrentChanged();
    }
}

}  // namespace quarn
