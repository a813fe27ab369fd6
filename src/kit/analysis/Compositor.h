// The process that draws every window: the display server or compositor,
// known by name (the platform lists the names). The input and heat pages
// show its CPU, and the suspicious-process scan calls it out when it is busy.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "kit/model/EnrichedProcess.h"

namespace quarn::compositor {

bool isCompositor(std::string_view name);

// The compositor process with the most CPU (of equal CPU, the lowest PID),
// so a desktop that runs two of them (a Wayland compositor and Xwayland)
// gives one answer whatever order the sample comes in; null when none runs.
const EnrichedProcess* busiest(std::span<const EnrichedProcess> processes);
const EnrichedProcess* busiest(const std::unordered_map<int32_t, EnrichedProcess>& processes);

}  // namespace quarn::compositor
