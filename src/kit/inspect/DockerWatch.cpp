#include "kit/inspect/DockerWatch.h"

#include <algorithm>
#include <cmath>

namespace quarn {

DockerWatch::DockerWatch()
    : DockerWatch(CommandRunner::system(), DockerScanner::candidatePaths(), Clock::system()) {}

DockerWatch::DockerWatch(const CommandRunner& runner, std::vector<std::filesystem::path> candidates,
                         const Clock& clock, double periodSeconds)
    : runner_(runner),
      candidates_(std::move(candidates)),
      clock_(clock),
      backoff_(static_cast<uint64_t>(std::llround(std::max(periodSeconds, 0.0) * 1e9))) {}

DockerSummary DockerWatch::scan() {
    std::unique_lock lock(mutex_);
    return runLocked(lock);
}

DockerSummary DockerWatch::scanIfDue() {
    std::unique_lock lock(mutex_);
    const uint64_t now = clock_.uptimeNanoseconds();
    if (lastRun_ && now - *lastRun_ < backoff_.wait()) return last_;
    return runLocked(lock);
}

uint32_t DockerWatch::failures() const {
    std::lock_guard lock(mutex_);
    return backoff_.failures();
}

DockerSummary DockerWatch::runLocked(std::unique_lock<std::mutex>& lock) {
    // The wait counts from the start, as for the other tools run on a period.
    lastRun_ = clock_.uptimeNanoseconds();
    lock.unlock();
    DockerSummary summary = DockerScanner::scan(runner_, candidates_);
    lock.lock();
    if (summary.available) {
        backoff_.succeeded();
    } else {
        backoff_.failed();
    }
    last_ = summary;
    return summary;
}

}  // namespace quarn
