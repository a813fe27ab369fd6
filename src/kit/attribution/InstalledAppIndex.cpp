/*
 * Maps bundle identifiers to installed app bundles, built once by scanning three application
 * folders, and falls back to desktop entries, kept as a separately locked snapshot that is scanned
 * lazily and replaced on refresh. app() triggers the one-time bundle scan, while desktopApps() and
 * refreshDesktopApps() share desktop_. A scan in either of those never runs under desktopMutex_,
 * so two scans can run at once and the lock decides which result is stored.
 */
#include "kit/attribution/InstalledAppIndex.h"

#include "kit/attribution/AppBundleIndex.h"
#include "kit/attribution/AppBundleSearch.h"
#include "kit/text/L10n.h"

namespace quarn {

InstalledAppIndex::InstalledAppIndex(Folders folders, const PlistReader& plists)
    : folders_(std::move(folders)), plists_(plists) {}

void InstalledAppIndex::loadIfNeeded() {
    {
        std::lock_guard lock(mutex_);
        if (loaded_) return;
        // Marked before the scan, so only the first caller ever scans, even when others arrive
        // while it is still running.
        loaded_ = true;
    }
    std::unordered_map<std::string, AppBundleInfo> table;
    const PlistPass plists(plists_);
    // In rising precedence: the user's own copy wins.
    for (const auto& folder : {folders_.applications(), folders_.systemApplications(), folders_.userApplications()}) {
        for (const auto& bundle : findApps(folder, searchDepth)) {
            auto info = AppBundleIndex::load(bundle, plists);
            // A bundle without an identifier cannot be looked up, so it is left out of the table.
            if (!info.bundleID) continue;
            const std::string id = *info.bundleID;
            table.insert_or_assign(id, std::move(info));
        }
    }
    std::lock_guard lock(mutex_);
    byBundleID_ = std::move(table);
}

std::optional<AppBundleInfo> InstalledAppIndex::app(const std::string& bundleID) {
    loadIfNeeded();
    std::lock_guard lock(mutex_);
    if (const auto it = byBundleID_.find(bundleID); it != byBundleID_.end()) return it->second;
    // Only the text after the first dot is tried: for ABCDE12345.com.foo.app the second lookup is
    // com.foo.app. An identifier with no dot returns here without trying the desktop entries.
    const size_t dot = bundleID.find('.');
    if (dot == std::string::npos) return std::nullopt;
    if (const auto it = byBundleID_.find(bundleID.substr(dot + 1)); it != byBundleID_.end()) return it->second;
    // mutex_ is still held here and desktopInfo takes desktopMutex_, so the lock order is mutex_
    // then desktopMutex_, and a first desktop scan runs with mutex_ held.
    return desktopInfo(bundleID);
}

std::optional<AppBundleInfo> InstalledAppIndex::desktopInfo(const std::string& desktopID) const {
    const auto desktop = desktopApps();
    const DesktopApp* found = desktop->app(desktopID);
    if (!found) return std::nullopt;
    return AppBundleInfo{found->entryPath, found->desktopID, found->displayName(L10n::isChinese()), std::nullopt,
                         found->executable};
}

std::shared_ptr<const DesktopAppIndex> InstalledAppIndex::desktopApps() const {
    {
        std::lock_guard lock(desktopMutex_);
        if (desktop_) return desktop_;
    }
    auto scanned = std::make_shared<const DesktopAppIndex>(DesktopAppIndex::scan(folders_));
    std::lock_guard lock(desktopMutex_);
    // If another thread stored a snapshot during this scan, that one is kept and this scan is
    // dropped, so every caller shares one snapshot.
    if (!desktop_) desktop_ = std::move(scanned);
    return desktop_;
}

void InstalledAppIndex::refreshDesktopApps(uint64_t now) {
    std::shared_ptr<const DesktopAppIndex> current;
    {
        std::lock_guard lock(desktopMutex_);
        // Unsigned difference with the 120 s TTL: after a check at 0, a call at 130 s goes on (130
        // > 120) and one at 100 s returns. With no snapshot yet it always goes on.
        if (desktop_ && now - lastDesktopCheck_ <= desktopTTL) return;
        lastDesktopCheck_ = now;
        current = desktop_;
    }
    // The timestamp was already advanced, so an unchanged snapshot is not checked again for
    // another TTL.
    if (current && current->isCurrent()) return;
    auto scanned = std::make_shared<const DesktopAppIndex>(DesktopAppIndex::scan(folders_));
    std::lock_guard lock(desktopMutex_);
    // Replaces unconditionally, unlike desktopApps(); holders of the old shared_ptr keep using it.
    desktop_ = std::move(scanned);
}

}  // namespace quarn
