#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// One of the processes that used most memory during an incident.
struct IncidentProcess {
    int32_t pid = 0;                         // process ID
    std::string name;                        // process name
    std::optional<std::string> attribution;  // owner's display name
    int64_t memory = 0;                      // largest memory in the incident's window, bytes

    int32_t id() const { return pid; }
};

// One continuous run of high memory pressure.
struct Incident {
    int64_t start = 0;                 // Unix seconds of the run's first machine row
    int64_t end = 0;                   // Unix seconds of the run's last machine row
    int64_t minutes = 0;               // whole minutes: (end - start) / 60 + 1, at least 1
    int32_t peakPressure = 0;          // highest pressure level in the run
    int64_t maxSwap = 0;               // largest swap in use in the run, bytes
    int64_t maxMemory = 0;             // largest used memory in the run, bytes
    std::vector<IncidentProcess> top;  // at most 5 processes, largest memory first

    int64_t id() const { return start; }
};

}  // namespace quarn
