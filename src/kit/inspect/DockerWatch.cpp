#include "kit/inspect/DockerWatch.h"

#include <utility>

namespace quarn {

DockerWatch::DockerWatch()
    : DockerWatch(CommandRunner::system(), DockerScanner::candidatePaths(),
                  [] { return DockerScanner::engineMayAnswer(); }) {}

DockerWatch::DockerWatch(const CommandRunner& runner, std::vector<std::filesystem::path> candidates,
                         EngineCheck engineCheck)
    : runner_(runner), candidates_(std::move(candidates)), engineCheck_(std::move(engineCheck)) {}

DockerSummary DockerWatch::scan() {
    std::unique_lock lock(mutex_);
    askedFor_ = true;
    return checkLocked(lock, true);
}

DockerSummary DockerWatch::scanIfDue() {
    std::unique_lock lock(mutex_);
    // At start-up the app asks for a scan and its first scheduled one
    // follows at once: that one answers with the scan asked for.
    if (!std::exchange(scheduled_, true) && askedFor_) return last_;
    if (scansSinceRun_) ++*scansSinceRun_;
    return checkLocked(lock, false);
}

uint32_t DockerWatch::failures() const {
    std::lock_guard lock(mutex_);
    return backoff_.failures();
}

DockerSummary DockerWatch::checkLocked(std::unique_lock<std::mutex>& lock, bool askedFor) {
    lock.unlock();
    // The engine is looked for only where there is a tool to reach it with.
    const auto tool = DockerScanner::findTool(candidates_);
    const bool engineMayAnswer = tool && (!engineCheck_ || engineCheck_());
    lock.lock();
    if (!engineMayAnswer) {
        // Nothing ran, so nothing to wait for: the tool runs as soon as it
        // is there and an engine could answer.
        backoff_.succeeded();
        scansSinceRun_.reset();
        last_ = tool ? DockerScanner::engineUnreachable() : DockerScanner::toolMissing();
        return last_;
    }
    if (!askedFor && scansSinceRun_ && *scansSinceRun_ < backoff_.wait()) return last_;
    scansSinceRun_ = 0;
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
