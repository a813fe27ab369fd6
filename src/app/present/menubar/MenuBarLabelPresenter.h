// What the status-area label shows: the verdict's symbol, the figure the
// user chose (memory in use, CPU, process count or the pressure word) and
// the tooltip. Computed from the published sample alone, at every sample.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/present/common/MenuBarMetric.h"
#include "kit/analysis/Verdict.h"
#include "kit/model/MachineSample.h"

namespace quarn {

struct MenuBarLabelContent {
    std::string icon;                   // symbol name of the verdict
    std::optional<std::string> figure;  // the chosen figure; absent before the first sample
    std::string tooltip;                // "Quarn · " and the headline (or "Sampling…")

    friend bool operator==(const MenuBarLabelContent&, const MenuBarLabelContent&) = default;
};

class MenuBarLabelPresenter {
public:
    // Level 1 "exclamationmark.circle", level 2 "exclamationmark.triangle.fill",
    // anything else and no verdict "memorychip".
    static std::string icon(const std::optional<Verdict>& verdict);
    // Share of physical memory in use (app + wired + compressed), whole
    // percent, halves away from zero; 0 when the total is unknown.
    static int64_t usedPercent(const MachineSample& machine);
    // The figure of one metric: "73%", "13%", "412", "Warning".
    static std::string value(const MachineSample& machine, MenuBarMetric metric, int64_t processCount);
    static std::string tooltip(const std::optional<Verdict>& verdict);
    // `storedMetric`: the text under QuarnMenuBarMetric (absent or unknown: memory).
    static MenuBarLabelContent present(const std::optional<Verdict>& verdict,
                                       const std::optional<MachineSample>& machine, int64_t processCount,
                                       const std::optional<std::string>& storedMetric);
};

}  // namespace quarn
