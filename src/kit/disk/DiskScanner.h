// Tells how much disk each app holds: measures every installed app (app
// bundles with a bundle identifier, and the apps of the desktop entries by
// their installed files), walks the folders where apps keep their data (the
// user's Library folders; on Linux the XDG cache, config, data and state
// folders and the Flatpak and snap data in the home), ties each place to an
// app, gathers what belongs to no app into one unattributed entry and
// attaches cleanup advice to every place. It reads as the current user and
// deletes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/attribution/AppBundleInfo.h"
#include "kit/attribution/DesktopApp.h"
#include "kit/disk/AppDiskUsage.h"
#include "platform/DiskUsage.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"

namespace quarn {

class DiskScanner {
public:
    // The scan's settings; both must be given.
    struct Options {
        Options(bool includeSystem, int64_t minimumOrphan)
            : includeSystemApps(includeSystem), minimumOrphanBytes(minimumOrphan) {}

        bool includeSystemApps;      // also take the apps of /System/Applications
        int64_t minimumOrphanBytes;  // least total, in bytes, of unattributed places for which their entry is made
    };

    // One progress report of a running scan.
    struct Progress {
        double fraction = 0;    // between 0 and 1; not forced to rise from one phase to the next
        std::string current;    // "Installed files: <name>" (localised), a file or folder name, or finally "Done" (localised)
    };
    using ProgressHandler = std::function<void(const Progress&)>;

    // One row of the fixed data folders of developer tools: the exact bundle
    // identifier and the folders relative to the home folder.
    using KnownDataPath = std::pair<std::string_view, std::vector<std::string_view>>;

    // The app passes this minimum: 100 MiB.
    static constexpr int64_t appMinimumOrphanBytes = 104'857'600;
    // The unattributed entry lists this many of its largest places; the
    // smaller rest of each Library folder is folded into one item for that
    // folder, so that a folder of 200,000 leftovers gives a short list.
    static constexpr size_t listedLeftovers = 100;

    // Tool caches that live outside the cache folder, relative to the home
    // folder: npm's ~/.npm/_cacache.
    static constexpr std::string_view homeToolCaches[] = {".npm/_cacache"};

    // Holds only where to look and how to measure; every scan starts from nothing.
    explicit DiskScanner(Folders folders = Folders::current(), const PlistReader& plists = PlistReader::system(),
                         const DiskUsageReader& reader = DiskUsageReader::system());

    // Runs the whole scan on the calling thread and returns the apps and the
    // unattributed entry, largest total first; equal totals keep the order
    // in which the apps were found (folders in name order), so the same tree
    // always gives the same list. `progress` is called on this thread. When
    // `stop` is requested the scan ends at its next check and returns an
    // empty list without the final report: a stopped scan has no result.
    std::vector<AppDiskUsage> scan(const Options& options, const ProgressHandler& progress,
                                   const std::stop_token& stop = {}) const;

    // Allocated bytes of a file, or of every regular file below a folder
    // (hidden entries below it skipped, links not followed); 0 when nothing
    // can be measured.
    static int64_t allocatedSize(const std::filesystem::path& path, const std::stop_token& stop = {});
    // Lowercased, with every " ", "." and "-" removed.
    static std::string normalize(std::string_view name);
    // The text after the first "." when that rest begins with "com.", "org."
    // or "net." (a team or group prefix); else the text unchanged.
    static std::string stripTeamPrefix(std::string_view name);
    // The distinct normalised names under which the app may keep an
    // Application Support folder: its name, its executable's name and the
    // last component of its bundle identifier.
    static std::vector<std::string> candidateNames(const AppBundleInfo& app);
    // The same for a desktop app, under which it names its XDG folders: its
    // Name, its desktop file id's last reverse-DNS component, its program
    // (as the entry names it and as resolved), its package and its snap.
    static std::vector<std::string> candidateNames(const DesktopApp& app, const std::optional<std::string>& package);
    // Xcode's Library/Developer and Android Studio's Library/Android.
    static const std::vector<KnownDataPath>& knownDataPaths();

private:
    Folders folders_;
    const PlistReader& plists_;
    const DiskUsageReader& reader_;
};

}  // namespace quarn
