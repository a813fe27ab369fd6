#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/model/Attribution.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

// All processes of one owner in one sample, with summed figures.
struct AppGroup {
    std::string id;                          // the owner's group key: kind + ":" + key
    std::string name;                        // the owner's display name
    Attribution::Kind kind = Attribution::Kind::unknown;  // the owner's kind
    std::optional<std::string> bundlePath;   // the owner's bundle path
    std::vector<EnrichedProcess> processes;  // the members, largest memory first
    int64_t footprint = 0;                   // sum of the members' footprints, bytes
    int64_t rssFallback = 0;                 // sum of resident sizes of members without footprint, bytes
    double cpuPrecise = 0;                   // CPU percent of members measured from their own usage
    double cpuEstimated = 0;                 // CPU percent of all other members (ps, top or none)
    int64_t oldestStart = 0;                 // earliest start second of the members
    int64_t newestStart = 0;                 // latest start second of the members

    // footprint + rssFallback, bytes: the sort key of groups.
    int64_t memory() const { return footprint + rssFallback; }
    // Sum of the members' power, watts.
    double energyWatts() const;
    int64_t processCount() const { return static_cast<int64_t>(processes.size()); }
    bool hasExactMemory() const { return footprint > 0; }
    bool isMemoryApproximate() const { return rssFallback > 0; }
    // Seconds from oldestStart to `now` (wall clock, Unix seconds), never below 0.
    double uptime(double now) const;
    // "12.3%", "~13.3%" for a figure that includes estimates, "—" when
    // there is no figure worth showing.
    std::string cpuDisplay() const;
    // The members' evidence lines in member order, each distinct line once.
    std::vector<std::string> allEvidence() const;
};

}  // namespace quarn
