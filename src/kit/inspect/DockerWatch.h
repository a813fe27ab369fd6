// The Docker scan as the app repeats it: on its period while the engine
// answers, and less and less often while it does not. Without a running
// engine every scan starts the Docker tool twice for nothing (a tenth of a
// second of CPU each time), so a scan that finds no engine waits one
// period, and every further one in a row doubles the wait up to 16 periods
// (see Backoff). A scan that reaches the engine brings the period back,
// and so does a scan someone asks for, which always runs.
//
// Safe to use from several threads: a scan someone asks for may come while
// a scheduled one runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/inspect/DockerScanner.h"
#include "kit/support/Backoff.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"

namespace quarn {

class DockerWatch {
public:
    // Seconds between scheduled scans while the engine answers.
    static constexpr double defaultPeriod = 30;

    // The real tool at the build's candidate paths, on the system clock.
    DockerWatch();
    DockerWatch(const CommandRunner& runner, std::vector<std::filesystem::path> candidates, const Clock& clock,
                double periodSeconds = defaultPeriod);

    // A scan someone asked for (start-up, a refresh button): runs now.
    DockerSummary scan();
    // A scheduled scan: runs when the wait since the last run has passed,
    // otherwise answers with the last summary without starting anything.
    DockerSummary scanIfDue();

    // Scans in a row that found no engine.
    uint32_t failures() const;

private:
    DockerSummary runLocked(std::unique_lock<std::mutex>& lock);

    const CommandRunner& runner_;
    const std::vector<std::filesystem::path> candidates_;
    const Clock& clock_;
    mutable std::mutex mutex_;            // guards the fields below; not held while the tool runs
    Backoff backoff_;                     // the wait after the last run
    std::optional<uint64_t> lastRun_;     // uptime nanoseconds when the last run started
    DockerSummary last_;                  // the summary of the last run that finished
};

}  // namespace quarn
