// The launchd job label of a running process, as the launchd index last
// loaded it. The finder only ever asks this one question of the index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

class LaunchdLabels {
public:
    virtual ~LaunchdLabels() = default;
    // The job label for a PID from the table as last loaded (read under the
    // index's lock, never refreshing it); absent when no job runs the PID.
    virtual std::optional<std::string> label(int32_t pid) const = 0;
};

}  // namespace quarn
