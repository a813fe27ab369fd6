#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

// One installed software item of a day's inventory.
struct AppSnapshotRow {
    std::string path;                     // path of the item; unique within one snapshot
    std::optional<std::string> bundleID;  // bundle identifier, or the job label for launchd items
    std::string name;                     // display name
    std::optional<std::string> version;   // version text, or the program path for launchd items
    int64_t mtime = 0;                    // modification time, Unix seconds; 0 when unreadable and for Homebrew items
    std::string source;                   // where the item was found
    // The texts are as an earlier version stored them (a day it kept, read
    // as it stands): they are written again exactly so.
    bool asStored = false;

    const std::string& id() const { return path; }
};

}  // namespace quarn
