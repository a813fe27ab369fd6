// The Docker scan as the app repeats it. Each time, it looks for the Docker
// command (a machine without it pays a few file checks and no more), then
// tells without starting anything whether an engine could answer at all (a
// socket of the current context, or one of the usual ones, takes a
// connection; see docker_socket): where none could, the answer is what a
// failed scan says and no process is started, so a machine with the Docker
// command and no running engine pays a few system calls a period instead of
// two runs of the tool (a tenth of a second of CPU each). Where one could, the tool
// runs on the period while the engine answers, and less often while it
// does not: a scan that finds no engine waits one period, the next one two,
// and every further one in a row three (a minute and a half), so an engine
// the check cannot see (a TCP or SSH host) is still found within two
// minutes of its start. A scan that reaches the engine brings the period
// back; a scan someone asks for runs at once.
//
// Safe to use from several threads: a scan someone asks for may come while
// a scheduled one runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
    // The longest wait between runs that found no engine, in periods.
    static constexpr uint64_t longestWait = 3;
    using EngineCheck = DockerScanner::EngineCheck;

    // The real tool at the build's candidate paths and the real sockets, on
    // the system clock.
    DockerWatch();
    // Without `engineCheck`, every scan runs the tool.
    DockerWatch(const CommandRunner& runner, std::vector<std::filesystem::path> candidates, const Clock& clock,
                EngineCheck engineCheck = {}, double periodSeconds = defaultPeriod);

    // A scan someone asked for (start-up, a refresh button): runs now.
    DockerSummary scan();
    // A scheduled scan: checks for an engine once a period, and runs the
    // tool when one could answer and the wait since the last run has
    // passed; otherwise answers with the last summary.
    DockerSummary scanIfDue();

    // Runs in a row that found no engine.
    uint32_t failures() const;

private:
    DockerSummary checkLocked(std::unique_lock<std::mutex>& lock, bool askedFor);

    const CommandRunner& runner_;
    const std::vector<std::filesystem::path> candidates_;
    const Clock& clock_;
    const EngineCheck engineCheck_;
    const uint64_t period_;               // nanoseconds
    mutable std::mutex mutex_;            // guards the fields below; not held while the tool runs
    Backoff backoff_;                     // the wait after the last run
    std::optional<uint64_t> lastCheck_;   // uptime nanoseconds of the last check
    std::optional<uint64_t> lastRun_;     // uptime nanoseconds when the last run started
    DockerSummary last_;                  // the summary of the last check that finished
};

}  // namespace quarn
