#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// One process instance's memory growth over a window of history. Memory is
// the footprint, else the resident size, as stored with each sample.
struct GrowthRow {
    int64_t id = 0;                              // the instance's row id; also the record's identity
    int32_t pid = 0;                             // process ID
    int64_t startedAt = 0;                       // process start time, Unix seconds
    std::string name;                            // process name ("" when the stored name is missing)
    std::optional<std::string> path;             // executable path
    std::optional<std::string> bundleID;         // owning app's bundle identifier
    std::optional<std::string> launchdLabel;     // owning launchd job's label
    std::optional<std::string> kind;             // attribution kind raw text ("app", "agent" ...)
    std::optional<std::string> attributionName;  // owner's display name
    uint32_t uid = 0;                            // user ID
    int64_t firstTS = 0;                         // Unix seconds of the first measured point in the window
    int64_t lastTS = 0;                          // Unix seconds of the last measured point in the window
    int64_t sampleCount = 0;                     // measured points in the window
    int64_t firstMemory = 0;                     // memory at firstTS, bytes
    int64_t lastMemory = 0;                      // memory at lastTS, bytes
    int64_t minMemory = 0;                       // smallest memory in the window, bytes
    int64_t maxMemory = 0;                       // largest memory in the window, bytes

    // Bytes gained from first to last point; negative when memory shrank.
    int64_t delta() const { return lastMemory - firstMemory; }
    // Seconds from first to last point, at least one minute so that two
    // close points do not make an absurd daily rate.
    double span() const { return static_cast<double>(std::max<int64_t>(lastTS - firstTS, 60)); }
    // Bytes per day at the rate seen over the span.
    double ratePerDay() const { return static_cast<double>(delta()) / span() * 86'400.0; }
    // The owner's name when there is one, else the process name.
    const std::string& displayName() const {
        return attributionName && !attributionName->empty() ? *attributionName : name;
    }
};

}  // namespace quarn
