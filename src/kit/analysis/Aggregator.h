// Turns the attributed processes of one sample into app groups: one per
// owner, large system processes on their own and small ones pooled.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kit/analysis/AppGroup.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

namespace Aggregator {

// System processes below this memory (300 MiB) share one pooled group.
inline constexpr int64_t systemPoolThreshold = 314'572'800;
// The group key of the pooled small system processes.
inline constexpr const char* pooledSystemGroupID = "system:system:other";

// The groups of one whole sample, largest memory first. Groups of equal
// memory keep the order of their first member in the input, so rows do not
// swap places between refreshes.
std::vector<AppGroup> groups(std::span<const EnrichedProcess> processes);

}  // namespace Aggregator

}  // namespace quarn
