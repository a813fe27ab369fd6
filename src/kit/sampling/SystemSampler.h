// One MachineSample per call: the memory split, swap, memory pressure, load
// averages and a smoothed CPU busy share. The share comes from the
// difference to the previous call, so each owner keeps its own sampler.
#pragma once

#include <cstdint>
#include <optional>

#include "kit/model/MachineSample.h"
#include "platform/MachineStatistics.h"

namespace quarn {

class SystemSampler {
public:
    // Weight of the newest interval in the smoothed CPU share.
    static constexpr double newestWeight = 0.3;

    // Reads this machine.
    SystemSampler();
    explicit SystemSampler(const MachineStatistics& statistics);

    // `ts` (Unix seconds) and `processCount` are copied into the result.
    // Never fails: figures that cannot be read are 0, pressure 1.
    MachineSample sample(int64_t ts, int64_t processCount);

private:
    double cpuBusy();

    const MachineStatistics& statistics_;
    std::optional<CPUTicks> previousCPUTicks_;  // tick counters at the previous reading
    std::optional<double> cpuEMA_;              // smoothed busy share of the previous reading, percent
    int64_t pageSize_ = 0;                      // bytes per page
    int64_t totalMemory_ = 0;                   // installed memory, bytes (0 when unknown)
};

}  // namespace quarn
