/*
 * Builds the memory Verdict: a level from 0 to 2 with a headline, then detail lines with the
 * memory breakdown, the reclaimable memory with the swap state, and the largest consumer.
 * headline() tries its rules in a fixed order and the first match wins. A saturated CPU then
 * replaces the headline's text and raises the level to at least 1.
 */
#include "kit/analysis/Diagnoser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

constexpr int32_t criticalPressure = 4;
constexpr int32_t warningPressure = 2;
constexpr double fastSwapGrowthPerHour = 1'610'612'736.0;  // 1.5 GiB
constexpr double steadySwapGrowthPerHour = 429'496'729.6;  // 0.4 GiB
constexpr double scarceRatioUnderGrowth = 0.12;
constexpr double lowRatio = 0.06;
constexpr double saturatedCPU = 85;
constexpr int64_t topConsumerMinimum = 2'147'483'648;  // 2 GiB

// A double as whole units, truncated or rounded, clamped to the 64-bit range; NaN gives 0.
int64_t wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    // 9.2e18 lies just below the int64 maximum (about 9.22e18); larger values would overflow the
    // cast, so they are clamped instead.
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::string bytes(int64_t count) { return Fmt::bytes(count); }

struct Headline {
    int64_t level = 0;
    std::string text;
};

Headline ratioRule(double availableRatio) {
    // Below 6% reclaimable the level is 1, even though the kernel reports no pressure.
    if (availableRatio < lowRatio) return {1, T("Reclaimable memory is low, but there is no pressure yet")};
    return {0, T("Memory is fine, running smoothly")};
}

Headline headline(const MachineSample& machine, const std::optional<SwapTrend>& swapTrend) {
    // Kernel pressure comes before every other rule: level 4 and above is critical and levels 2
    // and 3 are a warning, both giving verdict level 2.
    if (machine.pressure >= criticalPressure) {
        return {2, T("Memory is critically low; the system is reclaiming aggressively")};
    }
    if (machine.pressure >= warningPressure) {
        return {2, T("Memory pressure warning: the system is compressing and swapping")};
    }
    // Swap growth is judged only over a window longer than minimumHours.
    if (swapTrend && swapTrend->hours > SwapTrend::minimumHours) {
        // E.g. 2 GiB of growth over 1 hour is past the 1.5 GiB fast rate, so with under 12%
        // reclaimable the level is 2; with more reclaimable the rule falls through to the 0.4 GiB
        // steady rate and gives level 1.
        const double rate = static_cast<double>(swapTrend->delta) / swapTrend->hours;
        if (rate > fastSwapGrowthPerHour && machine.availableRatio() < scarceRatioUnderGrowth) {
            return {2, T("Memory is under sustained pressure; swap grows %@ per hour", bytes(wholeNumber(rate)))};
        }
        if (rate > steadySwapGrowthPerHour) return {1, T("Memory is fine, but something is steadily using it")};
    }
    return ratioRule(machine.availableRatio());
}

}  // namespace

Verdict Diagnoser::verdict(const MachineSample& machine, std::span<const AppGroup> groups,
                           const std::optional<SwapTrend>& swapTrend) {
    auto [level, text] = headline(machine, swapTrend);
    // CPU above 85 replaces the memory text but keeps a higher level: critical memory with a
    // saturated CPU stays at level 2 with the CPU text.
    if (machine.cpuBusy > saturatedCPU) {
        text = T("CPU is saturated");
        level = std::max<int64_t>(level, 1);
    }

    Verdict verdict{level, std::move(text), {}};
    verdict.details.push_back(T("Used %@ / %@ (App %@ · Wired %@ · Compressed %@)", bytes(machine.memUsed()),
                                bytes(machine.memTotal), bytes(machine.memApp), bytes(machine.memWired),
                                bytes(machine.memCompressed)));
    // Without any swap area there is no swap to be flat or to grow.
    std::string swap = T("no swap");
    // With swap but no trend, only the current swap size is given.
    if (machine.hasSwap()) swap = swapTrend ? swapSentence(*swapTrend, machine) : T("swap %@", bytes(machine.swapUsed));
    verdict.details.push_back(T("Reclaimable %@ (cached %@)", bytes(machine.available()), bytes(machine.memCached)) +
                              " · " + swap);
    // The top consumer is named only above 2 GiB; groups come largest first, so the front one is
    // the largest.
    if (!groups.empty() && groups.front().memory() > topConsumerMinimum) {
        const auto& top = groups.front();
        const int64_t count = top.processCount();
        const std::string memory = bytes(top.memory());
        verdict.details.push_back(count == 1 ? T("Top consumer: %@ %@ (%d process)", top.name, memory, count)
                                             : T("Top consumer: %@ %@ (%d processes)", top.name, memory, count));
    }
    return verdict;
}

std::string Diagnoser::swapSentence(const SwapTrend& trend, const MachineSample& machine) {
    // std::round rounds halves away from zero: 2.5 hours are told as 3 hours.
    const int64_t hours = wholeNumber(std::round(trend.hours));
    const int64_t minutes = wholeNumber(std::round(trend.hours * 60));
    std::string window = minutes == 1 ? T("%d minute", minutes) : T("%d minutes", minutes);
    if (trend.hours >= 1) window = hours == 1 ? T("%d hour", hours) : T("%d hours", hours);
    const std::string current = T("swap %@", bytes(machine.swapUsed));
    if (trend.isStable()) {
        return T("%@, flat over the last %@ (mostly historical, not a sign of trouble)", current, window);
    }
    if (trend.delta < 0) {
        // Negating the int64 minimum would overflow, so that single value maps to the maximum.
        const int64_t shrink = trend.delta == std::numeric_limits<int64_t>::min()
                                   ? std::numeric_limits<int64_t>::max()
                                   : -trend.delta;
        return T("%@, down %@ over the last %@ (the system is reclaiming)", current, bytes(shrink), window);
    }
    return T("%@, up %@ over the last %@ — still swapping", current, bytes(trend.delta), window);
}

}  // namespace quarn
