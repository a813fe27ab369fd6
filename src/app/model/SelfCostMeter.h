// The app's and the collector's own cost: footprints as read, and CPU as
// percent of one core over a sliding window of readings, so a busy moment
// does not read as the program's usual cost. Lives on the GUI thread; the
// readings are taken elsewhere and handed in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/model/SelfStats.h"

namespace quarn {

// What the settings page shows of the app's and the collector's own cost.
struct SelfUsage {
    std::optional<double> appCPU;            // percent of one core over up to the last 600 s (at least 120 s)
    std::optional<uint64_t> appFootprint;    // bytes
    std::optional<double> agentCPU;          // percent of one core, same window, same collector PID throughout
    std::optional<uint64_t> agentFootprint;  // bytes
    std::optional<int32_t> agentPid;         // the collector's PID as the status reports it
    std::optional<SelfStats> stats;          // database size, row counts, the collector's timings
};

class SelfCostMeter {
public:
    // One resource-usage reading of a process.
    struct Reading {
        uint64_t cpu = 0;       // user + system CPU time, nanoseconds
        int64_t footprint = 0;  // physical footprint, bytes
        double t = 0;           // monotonic seconds of the reading
    };

    // Readings older than this are dropped; a CPU figure needs this much.
    static constexpr double windowSeconds = 600.0;
    static constexpr double minimumSeconds = 120.0;

    // Adds the readings of one history refresh and returns the figures.
    // `agentPid` is the collector's PID as its status gave it; the
    // collector's CPU figure needs the same PID across the window.
    SelfUsage measure(std::optional<int32_t> agentPid, const std::optional<Reading>& app,
                      const std::optional<Reading>& agent, std::optional<SelfStats> stats);

private:
    struct AgentReading {
        uint64_t cpu = 0;      // CPU time, nanoseconds
        int32_t agentPid = 0;  // the collector's PID at the reading
        double t = 0;          // monotonic seconds of the reading
    };

    std::vector<Reading> app_;         // oldest first
    std::vector<AgentReading> agent_;  // oldest first
};

}  // namespace quarn
