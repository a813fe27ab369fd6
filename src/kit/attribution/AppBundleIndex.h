// Finds the app bundle that contains an executable and describes bundles
// from their Info.plist, each bundle read once for the life of the index.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/attribution/AppBundleInfo.h"
#include "platform/PropertyList.h"

namespace quarn {

class AppBundleIndex {
public:
    explicit AppBundleIndex(const PlistReader& plists = PlistReader::system());
    AppBundleIndex(const AppBundleIndex&) = delete;
    AppBundleIndex& operator=(const AppBundleIndex&) = delete;

    // The outermost ".app" folder among the path's components; absent when
    // there is none. Text work only: no file access, no lock.
    static std::optional<std::string> bundlePath(std::string_view executable);

    // The bundle's description, from the cache or read and cached.
    std::optional<AppBundleInfo> infoForBundle(const std::string& bundlePath) const;
    // bundlePath(executable) followed by infoForBundle; absent without a bundle path.
    std::optional<AppBundleInfo> infoForExecutable(std::string_view executable) const;
    // Forgets every description.
    void invalidate();

    // Reads one bundle's Info.plist. Never fails: a bundle whose Info.plist
    // cannot be read is named after its folder.
    static AppBundleInfo load(const std::string& bundlePath, const PlistReader& plists = PlistReader::system());

private:
    const PlistReader& plists_;
    mutable std::mutex mutex_;  // guards cache_, held across one load
    mutable std::unordered_map<std::string, AppBundleInfo> cache_;
};

}  // namespace quarn
