/*
 * Maps each Tab to its raw id, its title and subtitle in the active language, and its symbol name.
 * fromRaw maps text back by checking each entry of allCases against rawValue, so the enum,
 * allCases and the raw strings must stay in step for a tab to be found. initialFromEnvironment
 * reads the start tab through fromRaw.
 */
#include "app/present/shell/Tab.h"

#include "kit/text/L10n.h"

namespace quarn::tab {

std::string_view rawValue(Tab tab) {
    switch (tab) {
        case Tab::now: return "now";
        case Tab::hierarchy: return "hierarchy";
        case Tab::growth: return "growth";
        case Tab::suspicious: return "suspicious";
        case Tab::input: return "input";
        case Tab::thermal: return "thermal";
        case Tab::timeline: return "timeline";
        case Tab::startup: return "startup";
        case Tab::disk: return "disk";
        case Tab::settings: return "settings";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from a number;
    // every listed case returns above.
    return "now";
}

std::optional<Tab> fromRaw(std::string_view raw) {
    for (Tab tab : allCases) {
        // Exact comparison: "Now" or " now" finds nothing. With duplicate raw texts, the first tab
        // in allCases would win.
        if (rawValue(tab) == raw) return tab;
    }
    return std::nullopt;
}

std::string title(Tab tab) {
    switch (tab) {
        case Tab::now: return T("Now");
        case Tab::hierarchy: return T("Hierarchy");
        case Tab::growth: return T("Growth");
        case Tab::suspicious: return T("Suspicious");
        case Tab::input: return T("Input");
        case Tab::thermal: return T("Thermal");
        case Tab::timeline: return T("Timeline");
        case Tab::startup: return T("Startup");
        case Tab::disk: return T("Disk");
        case Tab::settings: return T("Settings");
    }
    // Empty title for a value outside the listed enumerators.
    return {};
}

std::string subtitle(Tab tab) {
    switch (tab) {
        case Tab::now: return T("Who uses resources");
        case Tab::hierarchy: return T("Parent/child process tree");
        case Tab::growth: return T("Which process keeps growing");
        case Tab::suspicious: return T("Orphans, duplicates, idle");
        case Tab::input: return T("Mouse, keyboard, compositor");
        case Tab::thermal: return T("Which app is generating heat");
        case Tab::timeline: return T("What changed, and when");
        case Tab::startup: return T("Autostart entries and services");
        case Tab::disk: return T("How much each app uses");
        case Tab::settings: return T("Collector and data");
    }
    // Empty subtitle for a value outside the listed enumerators.
    return {};
}

std::string_view icon(Tab tab) {
    switch (tab) {
        case Tab::now: return "gauge.with.dots.needle.67percent";
        case Tab::hierarchy: return "point.3.connected.trianglepath.dotted";
        case Tab::growth: return "chart.line.uptrend.xyaxis";
        case Tab::suspicious: return "exclamationmark.triangle";
        case Tab::input: return "keyboard";
        case Tab::thermal: return "thermometer.medium";
        case Tab::timeline: return "calendar";
        case Tab::startup: return "power";
        case Tab::disk: return "internaldrive";
        case Tab::settings: return "gearshape";
    }
    // No symbol for a value outside the listed enumerators.
    return "";
}

Tab initialFromEnvironment(const std::optional<std::string>& value) {
    if (!value) return Tab::now;
    // A misspelt or wrongly cased name falls back to now, the same as an unset variable.
    return fromRaw(*value).value_or(Tab::now);
}

}  // namespace quarn::tab
