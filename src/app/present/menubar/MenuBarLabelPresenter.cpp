/*
 * Builds the status-area label from one verdict and one machine sample. present() picks the symbol
 * by verdict level, formats the figure of the stored metric and writes the tooltip from the
 * headline. usedPercent is public so the panel's Used chip can show the same number.
 */
#include "app/present/menubar/MenuBarLabelPresenter.h"

#include <cmath>

#include "kit/text/L10n.h"

namespace quarn {
namespace {

// std::llround rounds halves away from zero: 72.5 gives 73 and -0.5 gives -1.
int64_t roundHalfAway(double value) { return static_cast<int64_t>(std::llround(value)); }

}  // namespace

std::string MenuBarLabelPresenter::icon(const std::optional<Verdict>& verdict) {
    if (!verdict) return "memorychip";
    if (verdict->level == 1) return "exclamationmark.circle";
    if (verdict->level == 2) return "exclamationmark.triangle.fill";
    return "memorychip";
}

int64_t MenuBarLabelPresenter::usedPercent(const MachineSample& machine) {
    // A total below one byte would make the division meaningless, so it reads as 0 %.
    if (machine.memTotal < 1) return 0;
    // Example: 6 GiB app, 2 GiB wired and 1 GiB compressed out of 16 GiB gives 56.25, shown as 56.
    const int64_t used = machine.memApp + machine.memWired + machine.memCompressed;
    return roundHalfAway(static_cast<double>(used) / static_cast<double>(machine.memTotal) * 100.0);
}

std::string MenuBarLabelPresenter::value(const MachineSample& machine, MenuBarMetric metric, int64_t processCount) {
    switch (metric) {
        case MenuBarMetric::memory: return std::to_string(usedPercent(machine)) + "%";
        case MenuBarMetric::cpu: return std::to_string(roundHalfAway(machine.cpuBusy)) + "%";
        case MenuBarMetric::processes: return std::to_string(processCount);
        case MenuBarMetric::pressure:
            // Only pressure codes 4 and 2 have their own words; any other code reads "Normal".
            if (machine.pressure == 4) return T("Critical");
            if (machine.pressure == 2) return T("Warning");
            return T("Normal");
    }
    // Reached only by a metric value outside the listed cases, which falls back to the memory
    // figure.
    return std::to_string(usedPercent(machine)) + "%";
}

std::string MenuBarLabelPresenter::tooltip(const std::optional<Verdict>& verdict) {
    return std::string("Quarn \u00B7 ") + (verdict ? verdict->headline : T("Sampling…"));
}

MenuBarLabelContent MenuBarLabelPresenter::present(const std::optional<Verdict>& verdict,
                                                   const std::optional<MachineSample>& machine, int64_t processCount,
                                                   const std::optional<std::string>& storedMetric) {
    MenuBarLabelContent content;
    content.icon = icon(verdict);
    // Without a machine sample the figure stays absent, while the icon and tooltip still follow
    // the verdict.
    if (machine) content.figure = value(*machine, menu_bar_metric::resolve(storedMetric), processCount);
    content.tooltip = tooltip(verdict);
    return content;
}

}  // namespace quarn
