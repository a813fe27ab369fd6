// The model's inspector state: the startup items, the Docker summary and
// the disk use per app, each replaced as a whole by its scan (run on the
// utility pool), and the disk page's selection. A disk scan's progress is
// copied in every 0.2 seconds while it runs.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "kit/disk/AppDiskUsage.h"
#include "kit/inspect/DockerScanner.h"
#include "kit/startup/StartupItem.h"

namespace quarn {

struct ModelCore;

class InspectorState : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    explicit InspectorState(ModelCore& core);
    ~InspectorState() override;
    InspectorState(const InspectorState&) = delete;
    InspectorState& operator=(const InspectorState&) = delete;

    const std::vector<StartupItem>& startupItems() const { return startupItems_; }
    // Monotonic seconds at which the shown startup list was read; absent
    // before the first load.
    const std::optional<double>& startupLoadedAt() const { return startupLoadedAt_; }
    // The model's monotonic clock, against which startupLoadedAt counts.
    double monotonicSeconds() const;
    const std::optional<DockerSummary>& docker() const { return docker_; }
    const std::vector<AppDiskUsage>& diskUsage() const { return diskUsage_; }
    bool diskScanning() const { return diskScanning_; }
    double diskProgress() const { return diskProgress_; }
    const std::string& diskCurrent() const { return diskCurrent_; }
    const std::optional<double>& diskScannedAt() const { return diskScannedAt_; }  // Unix seconds
    double diskScanDuration() const { return diskScanDuration_; }

    // The disk page's selection; the setter publishes only on a real change.
    const std::optional<std::string>& selectedDiskID() const { return selectedDiskID_; }
    void setSelectedDiskID(std::optional<std::string> id);

    // Reads the startup list again. Loads may overlap: a list read before
    // the one already shown is dropped.
    void loadStartupItems(Done done = {});
    void loadDockerSummary(Done done = {});
    // Scans disk use per app, unless one runs or (unforced) the last one
    // found something less than 600 s ago.
    void scanDisk(bool force, Done done = {});

signals:
    void startupItemsChanged();
    void dockerChanged();
    void diskUsageChanged();
    void diskScanningChanged();
    void diskProgressChanged();
    void diskCurrentChanged();
    void diskScannedAtChanged();
    void diskScanDurationChanged();
    void selectedDiskIDChanged();

private:
    friend class AppModel;

    struct DiskScanProgress;

    // The live loop's Docker read: the scheduled scan, which backs off while
    // no engine answers, where the services have one.
    void loadScheduledDockerSummary(Done done);
    // Runs `scan` on a utility thread and publishes its summary as docker.
    void loadDocker(const std::function<DockerSummary()>& scan, Done done);
    void scheduleDiskPoll(const std::shared_ptr<DiskScanProgress>& progress, uint64_t run);
    void publishDiskProgress(double fraction, const std::string& current);
    // At quit: a running disk scan ends at its next check; nobody waits for it.
    void stopDiskScan() { diskStop_.request_stop(); }

    ModelCore& core_;

    std::vector<StartupItem> startupItems_;
    std::optional<double> startupLoadedAt_;
    uint64_t startupLoadRun_ = 0;        // counts startup loads
    uint64_t startupShownRun_ = 0;       // the load whose list is shown
    std::optional<DockerSummary> docker_;
    std::vector<AppDiskUsage> diskUsage_;
    bool diskScanning_ = false;
    double diskProgress_ = 0;
    std::string diskCurrent_;
    std::optional<double> diskScannedAt_;
    double diskScanDuration_ = 0;
    std::optional<std::string> selectedDiskID_;

    uint64_t diskScanRun_ = 0;             // counts disk scans; a poll of an ended scan stops
    std::optional<double> diskScanEnded_;  // monotonic seconds at the end of the last disk scan
    std::stop_source diskStop_;            // stops the running disk scan at quit
};

}  // namespace quarn
