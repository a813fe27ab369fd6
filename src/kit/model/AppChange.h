#pragma once

#include <optional>
#include <string>

namespace quarn {

// One software change found by a day's inventory.
struct AppChange {
    std::string day;                       // local day of the snapshot that found it, "yyyy-MM-dd"
    std::string kind;                      // "added", "removed" or "updated"
    std::string path;                      // path of the item (bundle, Homebrew folder or property list)
    std::optional<std::string> bundleID;   // bundle identifier or job label of the item
    std::string name;                      // display name of the item
    std::optional<std::string> detail;     // added/removed: the item's version; updated: what changed
    // The texts are as an earlier version stored them (an item of a day it
    // kept that is gone today): stored exactly so.
    bool asStored = false;

    // day + "-" + kind + "-" + path
    std::string id() const { return day + "-" + kind + "-" + path; }
    // "New", "Removed" or "Updated" in the chosen language; any other
    // stored kind is shown as it stands.
    std::string kindLabel() const;
};

}  // namespace quarn
