// Turns the process table into one ProcessSample per process, as the
// current user and without privileges. Every process whose resource usage
// can be read (own processes always; on Linux other users' too) gets exact
// figures from it, with CPU and power from the difference to the previous
// call; the others fall back to the top and ps readers. Processes that
// share anonymous memory with a fork count their proportional share of it
// (see ForkFamilies), so that memory counts once.
//
// A sampler keeps state between calls and is used by one owner at a time.
// The static readers keep no state and may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/model/ProcKey.h"
#include "kit/model/ProcessSample.h"
#include "kit/sampling/ForkFamilies.h"
#include "kit/sampling/PSBridge.h"
#include "kit/sampling/TopBridge.h"
#include "platform/CommandRunner.h"
#include "platform/ProcessSource.h"

namespace quarn {

class ProcessSampler {
public:
    // One entry of the kernel's process table.
    struct KernelProcess {
        int32_t pid = 0;           // process ID
        int32_t ppid = 0;          // parent process ID
        uint32_t uid = 0;          // effective user ID
        std::string name;          // the kernel's short command name
        int64_t startSeconds = 0;  // start time, whole Unix seconds
        int32_t state = 0;         // the kernel's run state (1 to 5)
    };

    // The figures of one resource-usage read.
    struct RUsage {
        int64_t footprint = 0;    // physical footprint, bytes
        int64_t rss = 0;          // resident size, bytes
        uint64_t userTime = 0;    // user CPU time, nanoseconds
        uint64_t systemTime = 0;  // system CPU time, nanoseconds
        uint64_t energyNJ = 0;    // energy counter, nanojoules
    };

    // Reads this machine as this program's user, with the system's ps and top.
    ProcessSampler();
    ProcessSampler(const ProcessSource& source, const CommandRunner& runner, std::string psProgram,
                   std::string topProgram);

    // The processes in table order. `now` is the uptime in nanoseconds and
    // never smaller than at the previous call. Never fails: an unreadable
    // table gives an empty list. The ps and top readers are asked only when
    // some process's usage could not be read directly in this pass, since
    // their figures serve those processes alone.
    std::vector<ProcessSample> sample(uint64_t now);

    // Entries of the CPU and energy baselines and of the path cache.
    std::size_t baselineCount() const { return baselines_.size(); }
    std::size_t pathCacheCount() const { return pathCache_.size(); }
    // Room the sampler's containers hold, in table rows and hash buckets:
    // it follows the largest recent pass, and falls back after a burst.
    std::size_t roomHeld() const {
        return table_.capacity() + baselines_.bucket_count() + pathCache_.bucket_count() + shares_.bucket_count() +
               members_.capacity() + families_.room();
    }

    // A share of memory read for a process that shares with a fork is read
    // again once its stat or its family changed, but no sooner than this
    // after the last read: the read walks the process's page tables, which
    // for a large process costs milliseconds. Between reads the share
    // follows the process's footprint.
    static constexpr uint64_t shareRereadNanoseconds = 30'000'000'000ull;

    // Readers of this machine; absent, empty or 0 on any failure.
    static std::vector<KernelProcess> kernelProcesses();
    static std::optional<std::string> path(int32_t pid);
    static std::optional<RUsage> rusage(int32_t pid);
    static int32_t threadCount(int32_t pid);
    static std::optional<std::string> workingDirectory(int32_t pid);
    static std::optional<std::vector<std::string>> arguments(int32_t pid);
    // Paths of open files among the first `limit` descriptors (of any kind).
    static std::vector<std::string> openFilePaths(int32_t pid, int32_t limit);

private:
    // Counters of one own process at the previous call.
    struct Baseline {
        uint64_t ticks = 0;   // user + system CPU time, nanoseconds
        uint64_t energy = 0;  // energy counter, nanojoules
    };

    // The proportional share of a process that shares memory with a fork,
    // as last read.
    struct Share {
        std::optional<int64_t> bytes;  // the share; absent when it could not be read
        int64_t footprintAtRead = 0;   // the footprint the table gave at the read
        uint64_t readAt = 0;           // `now` of the read
        std::size_t familySize = 0;    // the size of its fork family then
        bool changed = false;          // the table saw it change since the read
    };

    // The executable path of one process instance as last read.
    struct CachedPath {
        std::string path;       // "" records a path that could not be read
        std::string shortName;  // the kernel's short name when the path was read
        std::optional<ExecutableIdentity> executable;  // the file it ran then, when readable
    };

    // The path of `key`, read again when the process runs another program
    // since: a process that execs keeps its PID and start time. The short
    // name tells most execs apart; the executable's identity also those
    // between programs named alike (a launcher script and what it starts).
    // A process the table reader knows `unchanged` since its previous pass
    // has run no other program since the path was last checked.
    const std::string& cachedPath(const ProcKey& key, const std::string& shortName, bool unchanged);
    bool runsAnotherProgram(int32_t pid, const CachedPath& cached) const;
    // Counts the memory that forks share once: a process in a fork family
    // of two or more counts its proportional share, not every page it maps.
    void countSharedPagesOnce(std::vector<ProcessSample>& samples, uint64_t now);
    // A process whose usage was read with the table.
    static bool readDirectly(const ProcessRecord& record) { return record.usage.has_value(); }

    const ProcessSource& source_;
    std::unique_ptr<ProcessTableReader> tableReader_;  // this sampler's passes over the table
    std::unique_ptr<PSBridge> psBridge_;
    std::unique_ptr<TopBridge> topBridge_;
    std::unordered_map<ProcKey, Baseline> baselines_;  // CPU and energy baselines of own processes
    std::unordered_map<ProcKey, CachedPath> pathCache_;  // executable path per process instance
    uint64_t previousTimestamp_ = 0;                   // `now` of the previous call; 0 before the first
    std::vector<ProcessRecord> table_;                 // kept to reuse its storage between calls
    std::unordered_map<ProcKey, Share> shares_;        // shares of the processes that share with a fork
    std::vector<ForkFamilies::Member> members_;        // the pass as fork families see it, reused
    ForkFamilies families_;
};

}  // namespace quarn
