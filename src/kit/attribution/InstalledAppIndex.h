// The installed apps by bundle identifier, so the deep attribution pass can
// turn the identifier named in an app-container path into an app.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "kit/attribution/AppBundleInfo.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"

namespace quarn {

class InstalledAppIndex {
public:
    // Every caller searches the application folders this deep.
    static constexpr int searchDepth = 3;

    explicit InstalledAppIndex(Folders folders = Folders::current(),
                               const PlistReader& plists = PlistReader::system());
    InstalledAppIndex(const InstalledAppIndex&) = delete;
    InstalledAppIndex& operator=(const InstalledAppIndex&) = delete;

    // Builds the table once per index: /Applications, then /System/Applications,
    // then ~/Applications, a later copy of an identifier replacing an earlier
    // one. The search runs outside the lock; callers that come meanwhile see
    // the table as it was (empty).
    void loadIfNeeded();

    // The installed app with this identifier; else, when it has a ".", the
    // one named by the text after its first "." (a group container's
    // identifier carries a team prefix such as ABCDE12345.).
    std::optional<AppBundleInfo> app(const std::string& bundleID);

private:
    const Folders folders_;
    const PlistReader& plists_;
    std::mutex mutex_;  // guards both members below
    std::unordered_map<std::string, AppBundleInfo> byBundleID_;
    bool loaded_ = false;
};

}  // namespace quarn
