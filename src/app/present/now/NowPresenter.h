// The process roster page's rules: which groups the search keeps, the texts
// and colours of each table cell, the table's context menu and the texts of
// the quit confirmation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/process/ManageCheck.h"
#include "app/present/common/Tint.h"
#include "kit/analysis/AppGroup.h"

namespace quarn {

// One column of the roster table, widths in points.
struct RosterColumn {
    std::string header;           // looked-up header text ("CPU" as it stands)
    int minWidth = 0;             // narrowest the column may get
    int idealWidth = 0;           // width the column starts with
    std::optional<int> maxWidth;  // widest it may get; absent: no limit
};

// The texts and colours of one roster row.
struct RosterCells {
    std::string id;                         // the group's id, the row identity
    std::string kindSymbol;                 // symbol name of the owner kind
    std::optional<std::string> appIcon;     // an app's own icon (theme name or file), drawn instead of the symbol
    std::string name;                       // the group's name as it stands
    std::optional<std::string> countText;   // "×N" for two or more processes
    std::string memoryText;                 // Fmt.bytes of footprint + rssFallback
    bool memoryApproximate = false;         // "≈" follows: some members only have RSS
    std::string cpuText;                    // the group's cpuDisplay
    Tint cpuTint = Tint::primary;           // secondary for "—"
    std::string processCountText;           // decimal count of processes
    std::string longestRunningText;         // Fmt.duration of now - oldestStart, never below 0
    Attribution::Kind kind = Attribution::Kind::unknown;  // for the owner badge

    friend bool operator==(const RosterCells&, const RosterCells&) = default;
};

// The table's context menu for one group.
struct RosterMenu {
    AppGroup group;                         // the group as found in the model's list
    std::string quitText;                   // "Quit app (%d processes)" with the count of quit targets
    bool quitEnabled = false;               // two or more quit targets
    std::string revealText;                 // "Show in File Manager"
    std::optional<std::string> revealPath;  // the bundle path; absent disables the entry
};

// The texts of the quit confirmation and what "Quit" stops.
struct QuitAlert {
    std::string title;                      // "Quit %@?" with the name, or with "app"
    std::optional<std::string> message;     // only with a target
    std::string confirmText;                // "Quit"
    std::string cancelText;                 // "Cancel"
    std::vector<EnrichedProcess> targets;   // the stored copy's quit targets
};

class NowPresenter {
public:
    // The six columns in display order.
    static std::vector<RosterColumn> columns();

    // The groups whose name, or one of whose process names, contains `query`
    // ignoring case; all of them, in model order, for an empty query. The
    // query is taken as typed, blanks included.
    static std::vector<AppGroup> filtered(const std::vector<AppGroup>& groups, const std::string& query);
    static bool matches(const AppGroup& group, const std::string& query);

    // The row texts; `now` in Unix seconds. `appIcons` maps group ids to the
    // icons of their apps' desktop entries; only app groups take one.
    static RosterCells cells(const AppGroup& group, double now,
                             const std::unordered_map<std::string, std::string>& appIcons = {});
    static std::string kindSymbol(Attribution::Kind kind);

    // The members that may be managed, in group order.
    static std::vector<EnrichedProcess> manageable(const AppGroup& group, const ManageCheck& canManage);
    // The members a quit acts on, in group order: the manageable ones, but
    // none of a system group and never the collector (`collectorPid`).
    static std::vector<EnrichedProcess> quitTargets(const AppGroup& group, const ManageCheck& canManage,
                                                    std::optional<int32_t> collectorPid);

    // The menu for the ids under the click: none for an empty set or an id
    // that no group of the whole model list has.
    static std::optional<RosterMenu> contextMenu(const std::vector<AppGroup>& groups,
                                                 const std::vector<std::string>& ids,
                                                 const ManageCheck& canManage,
                                                 std::optional<int32_t> collectorPid = std::nullopt);

    // Only an app's own group is told that other apps are not affected.
    static QuitAlert quitAlert(const std::optional<AppGroup>& target, const ManageCheck& canManage,
                               std::optional<int32_t> collectorPid = std::nullopt);

    // "Updated %@" with a time of day already formatted.
    static std::string updatedText(const std::string& timeOfDay);
    static std::string searchPrompt();
    static std::string deepScanText();
    static std::string deepScanHelp();
    static std::string emptySelectionText();
};

}  // namespace quarn
