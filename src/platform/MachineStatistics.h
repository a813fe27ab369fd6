// Machine-wide figures for the system sampler: the memory split in pages,
// swap, the memory-pressure level, load averages and CPU tick counters.
// Every call answers "failed" (absent) when its source cannot be read.
#pragma once

#include <cstdint>
#include <optional>

namespace quarn {

// Page counts of the virtual-memory statistics.
struct VMPageCounts {
    int64_t free = 0;         // free pages
    int64_t active = 0;       // active pages
    int64_t inactive = 0;     // inactive pages
    int64_t wired = 0;        // pages that cannot be paged out
    int64_t compressor = 0;   // pages held by the memory compressor
    int64_t internal = 0;     // swap-backed pages: anonymous and shared memory
    int64_t purgeable = 0;    // anonymous pages the system may drop
    int64_t external = 0;     // file-backed pages
    int64_t speculative = 0;  // pages read ahead and not yet used
};

struct SwapUsage {
    int64_t total = 0;  // swap allocated, bytes
    int64_t used = 0;   // swap in use, bytes
};

// The memory counters of one reading.
struct MemoryStatistics {
    VMPageCounts pages;
    SwapUsage swap;
};

// The machine's cumulative CPU tick counters (all cores together).
struct CPUTicks {
    uint64_t user = 0;
    uint64_t system = 0;
    uint64_t idle = 0;
    uint64_t nice = 0;
};

struct LoadAverages {
    double one = 0;      // over 1 minute
    double five = 0;     // over 5 minutes
    double fifteen = 0;  // over 15 minutes
};

class MachineStatistics {
public:
    virtual ~MachineStatistics() = default;

    // Bytes per page.
    virtual int64_t pageSize() const = 0;
    // Installed physical memory in bytes; 0 when it cannot be read.
    virtual int64_t installedMemory() const = 0;
    virtual std::optional<MemoryStatistics> memory() const = 0;
    // 1 normal, 2 warning, 4 critical.
    virtual std::optional<int32_t> pressureLevel() const = 0;
    virtual std::optional<LoadAverages> loadAverages() const = 0;
    virtual std::optional<CPUTicks> cpuTicks() const = 0;

    // The statistics of this machine.
    static const MachineStatistics& system();
};

}  // namespace quarn
