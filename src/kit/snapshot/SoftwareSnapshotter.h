// The software inventory: what is installed (app bundles, Homebrew casks and
// formulae, launchd property lists; on Linux the Debian packages, Flatpak
// apps and snaps) and what changed between two days' lists, so the timeline can show what came, went or was updated before the
// machine got slow. It only reads the file system, as the current user, and
// keeps no state between scans.
#pragma once

#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/AppChange.h"
#include "kit/model/AppSnapshotRow.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"

namespace quarn {

class SoftwareSnapshotter {
public:
    // Every caller searches application folders this deep.
    static constexpr int searchDepth = 3;
    // A same-version app whose files moved on by more than this many
    // seconds counts as rewritten.
    static constexpr int64_t rewriteSeconds = 3600;
    // The rows of one source (one `source` label) an inventory keeps at
    // most: a Debian desktop has a few thousand packages, the other sources
    // fewer. The rest of a larger source is left out.
    static constexpr std::size_t maxRowsPerSource = 20000;
    // The longest name, version or identifier a row keeps, in bytes: real
    // ones are tens of bytes. A longer name or version is cut at the start
    // of a character; a row with a longer identifier is left out.
    static constexpr std::size_t maxTextBytes = 1024;
    // The longest path a row keeps (the system's limit for a path); a row
    // with a longer one is left out.
    static constexpr std::size_t maxPathBytes = 4096;

    // One folder searched for app bundles and the source label of its rows.
    struct AppFolder {
        std::filesystem::path folder;
        std::string source;  // "applications" or "system"
    };

    // Reads the folders of `folders` (the machine's, by default).
    explicit SoftwareSnapshotter(Folders folders = Folders::current(),
                                 const PlistReader& plists = PlistReader::system());

    // /Applications, ~/Applications, /System/Applications, in that order.
    std::vector<AppFolder> applicationDirectories() const;

    // The current inventory: app rows, then Homebrew rows, then launchd rows,
    // then Debian package, Flatpak and snap rows, stably sorted by name in
    // file-browser order, each source and text within the bounds above.
    // Never fails: what cannot be read gives no row or the row's defaults.
    // `stopped` is asked between sources: once it answers true the scan
    // ends at once with no rows, as a partial inventory would show what it
    // left out as removed.
    std::vector<AppSnapshotRow> scan(const std::function<bool()>& stopped = {}) const;

    // The changes from `previous` to `current`, each stamped with `day`:
    // added and updated items in current order, then removed ones in
    // previous order. Items are matched by path.
    static std::vector<AppChange> diff(const std::vector<AppSnapshotRow>& previous,
                                       const std::vector<AppSnapshotRow>& current, const std::string& day);

    // The app-bundle search of attribution (kit/attribution/AppBundleSearch.h),
    // kept here for the inventory's callers.
    static std::vector<std::string> findApps(const std::filesystem::path& folder, int maxDepth);

    // Name order of the inventory, as a file browser sorts: letters without
    // regard to case, runs of digits by their value. True when `a` comes first.
    static bool nameLess(std::string_view a, std::string_view b);

private:
    std::vector<AppSnapshotRow> appRows() const;
    AppSnapshotRow row(const std::string& bundlePath, const std::string& source, const PlistReader& plists) const;
    // Cuts a row's texts to their bounds; false when its identity is too long to keep.
    static bool keepWithinBounds(AppSnapshotRow& row);
    std::filesystem::path homebrewPrefix() const;
    std::vector<AppSnapshotRow> homebrewRows() const;
    std::vector<AppSnapshotRow> launchdRows() const;
    std::vector<AppSnapshotRow> dpkgRows() const;

    Folders folders_;
    const PlistReader& plists_;
};

}  // namespace quarn
