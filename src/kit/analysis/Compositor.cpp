/*
 * Recognises compositor processes by looking up their names in the platform's list, and picks one
 * answer from a sample given either as a span or as a PID-keyed map. One template walks both kinds
 * of sample, with a lambda that fetches the process from each entry.
 */
#include "kit/analysis/Compositor.h"

#include <algorithm>

#include "platform/CriticalProcesses.h"

namespace quarn::compositor {
namespace {

// Whether `a` is the better answer than the best so far.
bool busier(const EnrichedProcess& a, const EnrichedProcess* best) {
    if (best == nullptr) return true;
    if (a.cpuPercent() != best->cpuPercent()) return a.cpuPercent() > best->cpuPercent();
    // The PID tie-break makes the choice independent of iteration order, which matters for the
    // unordered map.
    return a.pid() < best->pid();
}

template <typename Range, typename Process>
const EnrichedProcess* pick(const Range& processes, Process process) {
    const EnrichedProcess* best = nullptr;
    for (const auto& entry : processes) {
        const EnrichedProcess& candidate = process(entry);
        if (isCompositor(candidate.name()) && busier(candidate, best)) best = &candidate;
    }
    return best;
}

}  // namespace

bool isCompositor(std::string_view name) {
    // The platform list is fetched on every call and searched in order.
    const auto names = critical_processes::compositors();
    return std::find(names.begin(), names.end(), name) != names.end();
}

const EnrichedProcess* busiest(std::span<const EnrichedProcess> processes) {
    return pick(processes, [](const EnrichedProcess& process) -> const EnrichedProcess& { return process; });
}

const EnrichedProcess* busiest(const std::unordered_map<int32_t, EnrichedProcess>& processes) {
    return pick(processes, [](const auto& entry) -> const EnrichedProcess& { return entry.second; });
}

}  // namespace quarn::compositor
