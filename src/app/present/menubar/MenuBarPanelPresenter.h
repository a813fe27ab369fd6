// What the status-area panel shows: the verdict header, the memory chips,
// the four largest app groups, today's memory-pressure events, the buttons
// and the collector line. Every rule of the panel lives here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/ChipContent.h"
#include "app/present/shell/MenuCommandsPresenter.h"
#include "app/present/common/Tint.h"
#include "kit/analysis/AppGroup.h"
#include "kit/analysis/Verdict.h"
// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "kit/control/AgentInstaller.h"
#pragma pop_macro("signals")
#include "kit/model/Incident.h"
#include "kit/model/MachineSample.h"

namespace quarn {

struct MenuBarPanelInput {
    std::optional<Verdict> verdict;
    std::optional<MachineSample> machine;
    std::vector<AppGroup> groups;                      // largest memory first, as the model holds them
    std::vector<Incident> incidents;                   // as the model holds them
    std::optional<AgentInstaller::Status> agentStatus;
    double now = 0;                                    // Unix seconds
};

struct MenuBarGroupRow {
    std::string id;                     // AppGroup.id, written as the selection on a click
    std::string name;                   // shown as it stands
    std::optional<std::string> count;   // "×3"; absent for a single process
    std::string memory;                 // footprint + RSS fallback as bytes

    friend bool operator==(const MenuBarGroupRow&, const MenuBarGroupRow&) = default;
};

struct MenuBarButton {
    MenuCommand command = MenuCommand::openPanel;  // what a click runs
    std::string title;                             // looked up
    std::string symbol;                            // symbol name
    std::optional<std::string> help;               // tooltip

    friend bool operator==(const MenuBarButton&, const MenuBarButton&) = default;
};

struct MenuBarPanelContent {
    std::string icon;                      // header symbol
    Tint color = Tint::green;              // header symbol colour
    std::string headline;                  // the verdict's headline or "Sampling…"
    std::optional<std::string> detail;     // the verdict's first detail line
    bool showsMemory = false;              // bar and chips, only with a machine sample
    std::vector<ChipContent> chips;        // Available, Used, swap, CPU
    std::string usedHelp;                  // tooltip of the Used chip: "used / total"
    std::vector<MenuBarGroupRow> groups;   // at most four
    std::optional<std::string> groupsPlaceholder;  // "Sampling…" while there are no groups
    std::optional<std::string> pressureLine;       // today's events; absent without one
    std::vector<MenuBarButton> buttons;    // the three left buttons, then Quit after the gap
    bool agentRunning = false;
    Tint footerDot = Tint::orange;
    std::string footerTitle;               // "Collector running" / "Collector not running"
    std::string footerNote;                // "Local · no upload"
};

class MenuBarPanelPresenter {
public:
    static constexpr std::size_t maxGroups = 4;

    // Level 1 orange "exclamationmark.circle.fill", level 2 red
    // "exclamationmark.triangle.fill", anything else green "checkmark.circle.fill".
    static std::string icon(const std::optional<Verdict>& verdict);
    static Tint color(const std::optional<Verdict>& verdict);
    static std::vector<ChipContent> chips(const MachineSample& machine);
    // Incidents that started at or after today's local midnight: the line
    // with their count and the longest in minutes; absent when none did.
    static std::optional<std::string> pressureLine(const std::vector<Incident>& incidents, double now);
    static std::vector<MenuBarGroupRow> groupRows(const std::vector<AppGroup>& groups);
    static std::vector<MenuBarButton> buttons();
    static MenuBarPanelContent present(const MenuBarPanelInput& input);
};

}  // namespace quarn
