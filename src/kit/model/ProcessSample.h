#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/model/MetricSource.h"
#include "kit/model/ProcKey.h"

namespace quarn {

// One sampled process.
struct ProcessSample {
    ProcKey key;                            // PID and start second
    int32_t ppid = 0;                       // parent PID
    uint32_t uid = 0;                       // effective user ID
    std::string name;                       // executable's last path component, else short name, else "pid N"
    std::optional<std::string> path;        // executable path
    std::optional<int64_t> footprint;       // physical memory footprint, bytes
    std::optional<int64_t> rss;             // resident set size, bytes
    double cpuPercent = 0;                  // CPU over the last interval, percent of one core (0 to 3200)
    int32_t threads = 0;                    // thread count; samplers leave 0
    int32_t state = 0;                      // 1 created, 2 runnable, 3 sleeping, 4 stopped, 5 zombie
    MetricSource source = MetricSource::unavailable;  // origin of the memory figure
    double energyWatts = 0;                 // average power over the last interval, watts
    std::optional<std::string> cwd;         // working directory; samplers leave it absent

    const ProcKey& id() const { return key; }
    int32_t pid() const { return key.pid; }
    int64_t startedAt() const { return key.startedAt; }
    // The one memory figure groups, rankings, rules and the store use.
    std::optional<int64_t> memory() const { return footprint ? footprint : rss; }

    friend bool operator==(const ProcessSample&, const ProcessSample&) = default;
};

}  // namespace quarn
