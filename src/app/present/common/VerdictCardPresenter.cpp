/*
 * Builds the memory verdict card's content from an optional verdict, an optional machine sample, a
 * process count and an optional swap trend. present takes the level colour, icon, headline and
 * details from the verdict. It then adds the CPU, load and process chips, which appear even
 * without a sample. Only with a sample does it add the memory chips and set showsMemory. Each
 * helper turns one figure into a tint or a text and can be called on its own, and explainer
 * returns fixed help texts.
 */
#include "app/present/common/VerdictCardPresenter.h"

#include <cmath>

#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Hours of at least 1 as whole hours, else whole minutes; halves round away from zero.
std::string spanText(double hours) {
    // Example: 2.5 hours rounds to "3h", and 0.74 hours is 44.4 minutes, so "44m". Just under an
    // hour, such as 0.999, is 59.94 minutes and yields "60m", not "1h".
    if (hours >= 1) return std::to_string(static_cast<int64_t>(std::round(hours))) + "h";
    return std::to_string(static_cast<int64_t>(std::round(hours * 60))) + "m";
}

int64_t magnitude(int64_t value) { return value < 0 ? -value : value; }

}  // namespace

Tint VerdictCardPresenter::levelTint(const std::optional<Verdict>& verdict) {
    if (!verdict) return Tint::green;
    if (verdict->level == 1) return Tint::orange;
    if (verdict->level == 2) return Tint::red;
    return Tint::green;
}

// Uses the same level mapping as levelTint: levels 1 and 2 get warning symbols, and no verdict or
// any other level gets the check mark.
std::string VerdictCardPresenter::levelIcon(const std::optional<Verdict>& verdict) {
    if (verdict && verdict->level == 1) return "exclamationmark.circle.fill";
    if (verdict && verdict->level == 2) return "exclamationmark.triangle.fill";
    return "checkmark.circle.fill";
}

std::string VerdictCardPresenter::swapValue(const std::optional<MachineSample>& machine,
                                        const std::optional<SwapTrend>& trend) {
    // No sample gives the em dash and a sample without swap gives "None", so the card can tell the
    // two cases apart.
    if (!machine) return Fmt::emDash;
    if (!machine->hasSwap()) return T("None");
    std::string value = Fmt::bytes(machine->swapUsed);
    // The trend is shown only with at least two samples spanning half an hour or more. Because the
    // comparison is negated, a NaN span is also rejected and only the bare size is shown.
    if (!trend || trend->samples < 2 || !(trend->hours >= 0.5)) return value;
    const std::string span = spanText(trend->hours);
    // The hourly rate decides between moving and flat: for example, a delta of 100 MB over 2 hours
    // is 50 MB per hour. The rate is compared by magnitude, so shrinking swap also counts as
    // moving.
    const double perHour = static_cast<double>(trend->delta) / trend->hours;
    if (std::fabs(perHour) >= SwapTrend::stableBytesPerHour) {
        // The text shows the whole delta over the span, not the hourly rate. The sign is written
        // separately so Fmt::bytes always receives a non-negative figure.
        const std::string sign = trend->delta >= 0 ? "+" : Fmt::minusSign;
        return value + " \u00B7 " + span + " " + sign + Fmt::bytes(magnitude(trend->delta));
    }
    return value + " \u00B7 " + T("%@ flat", span);
}

Tint VerdictCardPresenter::swapTint(const std::optional<SwapTrend>& trend) {
    // A trend no longer than minimumHours stays neutral. Only growth above swapAlarmBytesPerHour
    // turns orange, since a negative delta gives a negative rate.
    if (!trend || !(trend->hours > SwapTrend::minimumHours)) return Tint::primary;
    return static_cast<double>(trend->delta) / trend->hours > swapAlarmBytesPerHour ? Tint::orange : Tint::primary;
}

Tint VerdictCardPresenter::availableTint(const MachineSample& machine) {
    // A zero or negative total cannot give a ratio, so it is tinted orange instead of being
    // divided by.
    if (machine.memTotal <= 0) return Tint::orange;
    const double ratio = static_cast<double>(machine.available()) / static_cast<double>(machine.memTotal);
    // Example: 1 GiB available of 16 GiB is 0.0625, which is under 0.08, so the chip is orange.
    return ratio < lowAvailableRatio ? Tint::orange : Tint::green;
}

Tint VerdictCardPresenter::cpuTint(const std::optional<MachineSample>& machine) {
    // Only a load strictly above busyCPUPercent is orange, and no sample stays neutral.
    return machine && machine->cpuBusy > busyCPUPercent ? Tint::orange : Tint::primary;
}

VerdictCardContent VerdictCardPresenter::present(const std::optional<Verdict>& verdict,
                                             const std::optional<MachineSample>& machine, int64_t processCount,
                                             const std::optional<SwapTrend>& swapTrend) {
    VerdictCardContent content;
    content.level = levelTint(verdict);
    content.icon = levelIcon(verdict);
    content.headline = verdict ? verdict->headline : T("Sampling…");
    content.helpTooltip = T("How memory sufficiency is decided");
    // A detail line may name the top consumer: it stays on its line, as typed.
    if (verdict) {
        for (const auto& detail : verdict->details) content.details.push_back(outside_text::line(detail));
    }
    else content.note = T("The first sample takes 2 seconds to compute CPU usage");

    // Without a sample, CPU and load show as zero, so the three machine chips keep their places.
    const double cpu = machine ? machine->cpuBusy : 0;
    const double load = machine ? machine->load1 : 0;
    content.machineChips = {
        {"CPU", Fmt::percent(cpu), cpuTint(machine)},
        {T("Load"), formatText("%.2f", formatArgs(load)), Tint::secondary},
        {T("Processes"), std::to_string(processCount), Tint::secondary},
    };
    // Without a sample, showsMemory stays false and memoryChips stays empty.
    if (!machine) return content;
    content.showsMemory = true;
    content.memoryChips = {
        {T("Available"), Fmt::bytes(machine->available()), availableTint(*machine)},
        {T("Used"), Fmt::bytes(machine->memUsed()), Tint::secondary},
        {T("Cached"), Fmt::bytes(machine->memCached), Tint::secondary},
        {T("Compressed"), Fmt::bytes(machine->memCompressed), Tint::secondary},
        {"swap", swapValue(machine, swapTrend), swapTint(swapTrend)},
    };
    return content;
}

MemoryExplainerContent VerdictCardPresenter::explainer() {
    return {
        T("How memory adds up"),
        T("Memory has five parts: app (anonymous pages and shared memory), wired (kernel memory that cannot be "
          "reclaimed), compressed (zswap), file cache, free. \"Used\" = app + wired + compressed; the cache is "
          "reclaimable and does not count as pressure."),
        T("Three things decide whether memory is short"),
        {T("1. Memory pressure: the kernel's own verdict (normal / warning / critical)"),
         T("2. Reclaimable memory: free + file cache"),
         T("3. Whether swap is still growing — the trend, not the absolute value")},
        T("So: little free memory is normal (the system caches files); high swap is not necessarily a problem either "
          "— if it is flat, those are just old pages."),
    };
}

}  // namespace quarn
