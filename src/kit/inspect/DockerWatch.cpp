#include "kit/inspect/DockerWatch.h"

#include <algorithm>
#include <cmath>

namespace quarn {

DockerWatch::DockerWatch()
    : DockerWatch(CommandRunner::system(), DockerScanner::candidatePaths(), Clock::system(),
                  [] { return DockerScanner::engineMayAnswer(); }) {}

DockerWatch::DockerWatch(const CommandRunner& runner, std::vector<std::filesystem::path> candidates,
                         const Clock& clock, EngineCheck engineCheck, double periodSeconds)
    : runner_(runner),
      candidates_(std::move(candidates)),
      clock_(clock),
      engineCheck_(std::move(engineCheck)),
      period_(static_cast<uint64_t>(std::llround(std::max(periodSeconds, 0.0) * 1e9))),
      backoff_(period_, longestWait) {}

DockerSummary DockerWatch::scan() {
    std::unique_lock lock(mutex_);
    return checkLocked(lock, true);
}

DockerSummary DockerWatch::scanIfDue() {
    std::unique_lock lock(mutex_);
    const uint64_t now = clock_.uptimeNanoseconds();
    if (lastCheck_ && now - *lastCheck_ < period_) return last_;
    return checkLocked(lock, false);
}

uint32_t DockerWatch::failures() const {
    std::lock_guard lock(mutex_);
    return backoff_.failures();
}

DockerSummary DockerWatch::checkLocked(std::unique_lock<std::mutex>& lock, bool askedFor) {
    // The waits count from the start, as for the other tools run on a period.
    const uint64_t now = clock_.uptimeNanoseconds();
    lastCheck_ = now;
    lock.unlock();
    // The engine is looked for only where there is a tool to reach it with.
    const auto tool = DockerScanner::findTool(candidates_);
    const bool engineMayAnswer = tool && (!engineCheck_ || engineCheck_());
    lock.lock();
    if (!engineMayAnswer) {
        // Nothing ran, so nothing to wait for: the tool runs as soon as it
        // is there and an engine could answer.
        backoff_.succeeded();
        lastRun_.reset();
        last_ = tool ? DockerScanner::engineUnreachable() : DockerScanner::toolMissing();
        return last_;
    }
    if (!askedFor && lastRun_ && now - *lastRun_ < backoff_.wait()) return last_;
    lastRun_ = now;
    lock.unlock();
    DockerSummary summary = DockerScanner::scanWith(runner_, *tool);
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
