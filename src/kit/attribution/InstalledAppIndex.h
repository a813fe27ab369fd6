// The installed apps by bundle identifier, so the deep attribution pass can
// turn the identifier named in an app-container path into an app; and the
// installed apps of the Linux desktop (desktop entries), which attribution
// matches processes against by their executable.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "kit/attribution/AppBundleInfo.h"
#include "kit/attribution/DesktopAppIndex.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"

namespace quarn {

class InstalledAppIndex {
public:
    // Every caller searches the application folders this deep.
    static constexpr int searchDepth = 3;
    // The entry folders are looked at again for changes after 120 s.
    static constexpr uint64_t desktopTTL = 120'000'000'000ull;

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
    // identifier carries a team prefix such as ABCDE12345.). A desktop file
    // id names the app of that desktop entry.
    std::optional<AppBundleInfo> app(const std::string& bundleID);

    // The apps of the desktop entries, read on first use. The value never
    // changes; a rescan replaces it.
    std::shared_ptr<const DesktopAppIndex> desktopApps() const;
    // Scans the entry folders again when more than desktopTTL has passed
    // since the last look (`now` in uptime nanoseconds) and one of them changed.
    void refreshDesktopApps(uint64_t now);

private:
    std::optional<AppBundleInfo> desktopInfo(const std::string& desktopID) const;

    const Folders folders_;
    const PlistReader& plists_;
    std::mutex mutex_;  // guards both members below
    std::unordered_map<std::string, AppBundleInfo> byBundleID_;
    bool loaded_ = false;

    mutable std::mutex desktopMutex_;  // guards the two members below; never held across a scan
    mutable std::shared_ptr<const DesktopAppIndex> desktop_;
    uint64_t lastDesktopCheck_ = 0;
};

}  // namespace quarn
