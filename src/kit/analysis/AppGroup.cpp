/*
 * Derives an AppGroup's summed and display figures from its members and from the CPU sums that
 * Aggregator stored in the group.
 */
#include "kit/analysis/AppGroup.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "kit/text/Fmt.h"

namespace quarn {

double AppGroup::energyWatts() const {
    double sum = 0;
    for (const auto& process : processes) sum += process.sample.energyWatts;
    return sum;
}

// A start later than `now` gives 0 instead of a negative uptime.
double AppGroup::uptime(double now) const { return std::max(0.0, now - static_cast<double>(oldestStart)); }

std::string AppGroup::cpuDisplay() const {
    // With any precise CPU the sum is shown, and it is marked "~" when estimates are in it: 10
    // precise and 3.3 estimated show as ~13.3%.
    if (cpuPrecise > 0) {
        return cpuEstimated > 0 ? "~" + Fmt::percent(cpuPrecise + cpuEstimated) : Fmt::percent(cpuPrecise);
    }
    // Estimates of several processes summed are too rough to show; one
    // process's estimate is still telling.
    if (cpuEstimated > 0 && processes.size() == 1) return "~" + Fmt::percent(cpuEstimated);
    return Fmt::emDash;
}

std::vector<std::string> AppGroup::allEvidence() const {
    std::vector<std::string> lines;
    // The set holds views into the members' evidence strings, which stay unchanged while the loop
    // runs.
    std::unordered_set<std::string_view> seen;
    for (const auto& process : processes) {
        for (const auto& line : process.attribution.evidence) {
            if (seen.insert(line).second) lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace quarn
