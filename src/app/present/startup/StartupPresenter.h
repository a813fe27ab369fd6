// What the startup page shows: the filtered inventory, its groups by owner
// in their order, the group headers, the rows of the grouped list and of the
// flat table, and the header's texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
#include "kit/startup/StartupItem.h"

namespace quarn {

// The page's search text and its three filters.
struct StartupFilter {
    std::string query;            // searched as typed, case-insensitively
    bool thirdPartyOnly = false;  // only items whose isThirdParty is true
    bool runningOnly = false;     // only items with a running process
    bool loginOnly = false;       // only items that start at login
};

// The items of one owner, in filtered order.
struct StartupGroup {
    std::string owner;               // also the group's identity
    std::vector<StartupItem> items;

    const std::string& id() const { return owner; }
    int userAgentCount() const;
    bool isThirdParty() const;
    int runningCount() const;
    int disabledCount() const;
    // The distinct scope titles of the items' kinds, by character code, joined with " · ".
    std::string scopeSummary() const;
};

// A text with its colour.
struct StartupText {
    std::string text;
    Tint tint = Tint::secondary;
    friend bool operator==(const StartupText&, const StartupText&) = default;
};

struct StartupGroupHeaderText {
    std::string symbol;        // "app" for third-party owners, else "gearshape"
    Tint symbolTint = Tint::secondary;
    std::string owner;
    std::string count;         // "N items"
    std::string running;       // "N running" (green), empty for none
    std::string disabled;      // "N disabled" (orange), empty for none
    std::string scopeSummary;
};

// The cells of one item, shared by the grouped list's row and the flat table.
struct StartupRowText {
    std::string path;          // the identity
    std::string shownPath;     // the path as drawn: one line, as typed
    std::string symbol;        // "app" (teal) or "gearshape" (secondary)
    Tint symbolTint = Tint::secondary;
    std::string owner;
    std::string label;
    std::string program;       // empty when the item names none
    std::string scope;         // the translated scope title of the item's kind
    StartupText pid;           // "pid N" in primary, or "—" in tertiary
    StartupText loginState;    // "Disabled" in orange, "Enabled", or what else starts it (loginState)
    std::string keepAliveBadge;  // "Keep alive" for the grouped row when set, else empty
    StartupText keepAlive;     // "Yes" in primary, or "No" in secondary
    double opacity = 1.0;      // 0.65 for a disabled item in the grouped list
    friend bool operator==(const StartupRowText&, const StartupRowText&) = default;
};

class StartupPresenter {
public:
    static std::vector<StartupItem> filtered(const std::vector<StartupItem>& items, const StartupFilter& filter);
    // The filtered items by owner, the groups in display order.
    static std::vector<StartupGroup> groups(const std::vector<StartupItem>& filtered);

    static StartupGroupHeaderText header(const StartupGroup& group);
    static StartupRowText row(const StartupItem& item);
    // The "Login state" cell: "Disabled" (orange), "Enabled" only for what
    // starts at login by its own switch, otherwise what starts it ("On
    // demand", "Indirect", "Linked", "Not here", ...).
    static StartupText loginState(const StartupItem& item);

    // "N items"
    static std::string countText(size_t count);
    static std::string title();
    static std::string subtitle();
    static std::string byAppTitle();
    static std::string flatListTitle();
    static std::string refreshHelp();
    static std::string thirdPartyOnlyTitle();
    static std::string runningOnlyTitle();
    static std::string loginOnlyTitle();
    static std::string reversibleNote();
    static std::string searchPrompt();
    // The empty state: nothing was found in any source.
    static std::string emptyTitle();
    static std::string emptyMessage();
    static std::vector<std::string> columnHeaders();

    // The item of the whole inventory whose path is `path`, or null.
    static const StartupItem* item(const std::vector<StartupItem>& items, const std::optional<std::string>& path);
    // How old the list may be when the page is shown before it is read
    // again: processes end, and other programs add and change entries.
    static constexpr double staleSeconds = 5.0;
    // Whether showing the page reads the list again: never read, or read
    // at least staleSeconds before `now` (monotonic seconds, as `loadedAt`).
    static bool loadsWhenShown(const std::optional<double>& loadedAt, double now);
};

}  // namespace quarn
