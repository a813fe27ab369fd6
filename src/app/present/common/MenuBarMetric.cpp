/*
 * Maps the status-area metric between its enum, the raw text the settings keep and its looked-up
 * label. resolve turns any stored text back into a case and falls back to memory.
 */
#include "app/present/common/MenuBarMetric.h"

#include "kit/text/L10n.h"

namespace quarn::menu_bar_metric {

std::string_view rawValue(MenuBarMetric metric) {
    switch (metric) {
        case MenuBarMetric::memory: return "memory";
        case MenuBarMetric::cpu: return "cpu";
        case MenuBarMetric::processes: return "processes";
        case MenuBarMetric::pressure: return "pressure";
    }
    // The switch names every enumerator, so this line is reached only by a value outside them.
    return "memory";
}

std::optional<MenuBarMetric> fromRaw(std::string_view raw) {
    // fromRaw matches rawValue exactly, case by case, so the two round-trip for all four cases.
    // "Memory" with a capital is absent.
    for (MenuBarMetric metric : allCases) {
        if (rawValue(metric) == raw) return metric;
    }
    return std::nullopt;
}

MenuBarMetric resolve(const std::optional<std::string>& stored) {
    if (!stored) return MenuBarMetric::memory;
    // An unknown stored text, such as one from a dropped case, resolves to memory just as an
    // absent one does.
    return fromRaw(*stored).value_or(MenuBarMetric::memory);
}

std::string label(MenuBarMetric metric) {
    switch (metric) {
        case MenuBarMetric::memory: return T("Memory");
        case MenuBarMetric::cpu: return T("CPU");
        case MenuBarMetric::processes: return T("Processes");
        case MenuBarMetric::pressure: return T("Pressure");
    }
    return T("Memory");
}

}  // namespace quarn::menu_bar_metric
