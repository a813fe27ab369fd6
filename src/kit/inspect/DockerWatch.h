// The Docker scan as the app repeats it. Each time, it looks for the Docker
// command (a machine without it pays a few file checks and no more), then
// tells without starting anything whether an engine could answer at all
// (the current context's socket takes a connection; see docker_socket):
// where none could, the answer is what a
// failed scan says and no process is started, so a machine with the Docker
// command and no running engine pays a few system calls a period instead of
// two runs of the tool (a tenth of a second of CPU each).
//
// The caller keeps the pace (the app asks a little over every 30 s); the
// watch keeps none of its own. Where an engine could answer, the tool runs
// at every scheduled scan while the engine answers, and at fewer while it
// does not: a run that finds no engine waits one scan, the next one two,
// and every further one in a row three (a minute and a half at the app's
// pace), so an engine the check cannot see (a TCP or SSH host) is still
// found within two minutes of its start. A run that reaches the engine
// brings every scan back. A scan someone asks for runs at once; the first
// scheduled scan, which follows the one asked for at start-up at once,
// answers with its summary.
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
#include "platform/CommandRunner.h"

namespace quarn {

class DockerWatch {
public:
    // The longest wait between runs that found no engine, in scheduled scans.
    static constexpr uint64_t longestWait = 3;
    using EngineCheck = DockerScanner::EngineCheck;

    // The real tool at the build's candidate paths and the real sockets.
    DockerWatch();
    // Without `engineCheck`, every scan that finds the tool runs it.
    DockerWatch(const CommandRunner& runner, std::vector<std::filesystem::path> candidates,
                EngineCheck engineCheck = {});

    // A scan someone asked for (start-up, a refresh button): runs now.
    DockerSummary scan();
    // A scheduled scan: looks for the tool and an engine, and runs the tool
    // when one could answer and the back-off lets it; otherwise answers
    // with the last summary.
    DockerSummary scanIfDue();

    // Runs in a row that found no engine.
    uint32_t failures() const;

private:
    DockerSummary checkLocked(std::unique_lock<std::mutex>& lock, bool askedFor);

    const CommandRunner& runner_;
    const std::vector<std::filesystem::path> candidates_;
    const EngineCheck engineCheck_;
    mutable std::mutex mutex_;                  // guards the fields below; not held while the tool runs
    Backoff backoff_{1, longestWait};           // the wait after the last run, in scheduled scans
    std::optional<uint64_t> scansSinceRun_;     // scheduled scans since the last run; absent: none to wait for
    bool askedFor_ = false;                     // a scan was asked for
    bool scheduled_ = false;                    // a scheduled scan came
    DockerSummary last_;                        // the summary of the last check that finished
};

}  // namespace quarn
