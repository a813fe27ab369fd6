#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// Energy of one app over a window of history.
struct EnergyUsage {
    std::string key;                  // grouping name: the owner's display name when not empty, else the process name
    std::string name;                 // the same text as key
    std::optional<std::string> kind;  // greatest attribution kind text among the grouped instances
    double energyWh = 0;              // watt-hours: sum of the samples' watts / 60 (one sample a minute)
    double avgWatts = 0;              // average power of the samples, watts
    double peakWatts = 0;             // highest power of one sample, watts
    double cpuAvg = 0;                // average CPU of the samples, percent of one core
    int64_t samples = 0;              // samples counted (those with power above 0)

    const std::string& id() const { return key; }
};

}  // namespace quarn
