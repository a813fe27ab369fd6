#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// The stored identity of one process instance.
struct InstanceDetail {
    int64_t id = 0;                              // the instance's row id; also the record's identity
    int32_t pid = 0;                             // process ID
    int64_t startedAt = 0;                       // process start time, Unix seconds
    std::string name;                            // process name
    std::optional<std::string> path;             // executable path
    std::optional<std::string> bundleID;         // owning app's bundle identifier
    std::optional<std::string> launchdLabel;     // owning launchd job's label
    std::optional<std::string> kind;             // attribution kind raw text
    std::optional<std::string> attributionName;  // owner's display name
    int32_t parentPID = 0;                       // parent process ID when last written
    uint32_t uid = 0;                            // user ID
    int64_t firstSeen = 0;                       // Unix seconds the instance was first recorded
    int64_t lastSeen = 0;                        // Unix seconds the instance was last recorded
};

}  // namespace quarn
