// Which launchd job a process belongs to: the jobs of the property lists in
// the launchd folders a user can read (by label and by program), and the
// running jobs that `launchctl list` reports (PID -> label). Reloaded
// lazily by refresh(); every read and reload happens under one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/attribution/LaunchdJob.h"
#include "kit/support/Backoff.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"

namespace quarn {

class LaunchdIndex {
public:
    static constexpr uint64_t plistTTL = 120'000'000'000ull;      // property lists are stale after 120 s
    static constexpr uint64_t launchctlTTL = 30'000'000'000ull;   // the PID table is stale after 30 s
    // A `launchctl list` that hangs must not hold the index (and every
    // reader waiting on it) for long.
    static constexpr double launchctlTimeoutSeconds = 4;

    using PidTable = std::unordered_map<int32_t, std::string>;

    // The current user's folders, the system reader and runner, and the
    // launchctl of the build.
    LaunchdIndex();
    LaunchdIndex(Folders folders, const PlistReader& plists, const CommandRunner& runner, std::string launchctlPath);
    LaunchdIndex(const LaunchdIndex&) = delete;
    LaunchdIndex& operator=(const LaunchdIndex&) = delete;

    // The label of the running job with this PID, from the last PID-table
    // load. Never reloads anything.
    std::optional<std::string> label(int32_t pid) const;
    std::optional<LaunchdJob> job(const std::string& label) const;
    // Labels of the jobs that run `program`, in the order found.
    std::vector<std::string> labels(const std::string& program) const;
    // Every known label, in no particular order.
    std::vector<std::string> allLabels() const;

    // Reloads, under the lock, each table that was never loaded or is stale
    // at `now` (uptime nanoseconds): property lists after plistTTL, the PID
    // table after launchctlTTL (longer after failed runs in a row, see Backoff).
    void refresh(uint64_t now);

    // The standard output of `launchctl list`; absent when the program
    // cannot be started, times out or prints invalid UTF-8.
    static std::optional<std::string> runLaunchctlList(const CommandRunner& runner, const std::string& launchctlPath);
    // PID -> label from `launchctl list` output: tab-separated lines of PID
    // (or "-"), status and label; lines without a positive PID or a label are skipped.
    static PidTable parseLaunchctlList(std::string_view output);

private:
    void reloadPlists();
    // False when launchctl gave no answer.
    bool reloadLaunchctl();

    const Folders folders_;
    const PlistReader& plists_;
    const CommandRunner& runner_;
    const std::string launchctlPath_;

    mutable std::mutex mutex_;  // guards everything below, held across reloads
    std::unordered_map<std::string, LaunchdJob> jobsByLabel_;
    std::unordered_map<std::string, std::vector<std::string>> jobsByProgram_;
    PidTable pidToLabel_;
    std::optional<uint64_t> lastPlistScan_;      // uptime of the last property-list reload; absent before the first
    std::optional<uint64_t> lastLaunchctlScan_;  // uptime of the last PID-table reload; absent before the first
    Backoff launchctlBackoff_{launchctlTTL};     // the wait after the last launchctl run
};

}  // namespace quarn
