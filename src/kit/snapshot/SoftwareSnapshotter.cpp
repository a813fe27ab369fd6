/*
 * Takes a snapshot of installed software and compares two snapshots. scan runs six sources in turn
 * (app bundles, Homebrew, launchd jobs, dpkg, Flatpak and snap), keeps each row that
 * keepWithinBounds accepts, caps each source label at maxRowsPerSource, and sorts the result with
 * nameLess. Several sources also cap their own rows, so a cap can hold both inside a source and
 * again over the whole scan. diff matches the rows of two snapshots by path and reports them as
 * added, updated or removed for one day.
 */
#include "kit/snapshot/SoftwareSnapshotter.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kit/attribution/AppBundleIndex.h"
#include "kit/attribution/AppBundleSearch.h"
#include "kit/snapshot/DpkgDatabase.h"
#include "kit/snapshot/SandboxedApps.h"
#include "kit/support/FolderListing.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

// Modification time in whole Unix seconds; 0 when it cannot be read.
int64_t modificationSeconds(const fsys::path& path) {
    std::error_code error;
    const auto stamp = fsys::last_write_time(path, error);
    // 0 doubles as "unknown": diff compares times only when the old one is at least 1.
    if (error) return 0;
    const auto since1970 = std::chrono::file_clock::to_sys(stamp).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since1970).count();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// How many rows each source gave so far, against maxRowsPerSource.
class SourceCounts {
public:
    // True while `source` has room for another row.
    bool take(const std::string& source) {
        // The count grows on every call, so once past the cap the answer stays false. With a cap
        // of N, calls 1 to N give true and every later call gives false.
        return ++counts_[source] <= SoftwareSnapshotter::maxRowsPerSource;
    }

private:
    std::unordered_map<std::string, std::size_t> counts_;
};

// `text` cut to at most `bytes` bytes, at the start of a UTF-8 character.
void cutText(std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

// Rows for the entries of a Homebrew folder (Caskroom or Cellar): the
// entry's name, and as its version the last name inside it in code-point
// order, which is how Homebrew's version folders sort.
void addHomebrewRows(const fsys::path& folder, const std::string& source, std::vector<AppSnapshotRow>& rows) {
    SourceCounts counts;
    for (const auto& name : listing::sortedNames(folder)) {
        if (name.starts_with('.')) continue;
        // Each call has its own counts, and the first name over the cap ends the listing.
        if (!counts.take(source)) break;
        AppSnapshotRow row;
        row.path = (folder / name).string();
        row.name = name;
        const auto versions = listing::sortedNames(folder / name);
        // An entry with no names inside it gets no version.
        if (!versions.empty()) row.version = versions.back();
        row.source = source;
        rows.push_back(std::move(row));
    }
}

}  // namespace

SoftwareSnapshotter::SoftwareSnapshotter(Folders folders, const PlistReader& plists)
    : folders_(std::move(folders)), plists_(plists) {}

// The order matters: appRows keeps the first folder that reaches a bundle, and the first two
// folders share the "applications" label and therefore one cap.
std::vector<SoftwareSnapshotter::AppFolder> SoftwareSnapshotter::applicationDirectories() const {
    return {
        {folders_.applications(), "applications"},
        {folders_.userApplications(), "applications"},
        {folders_.systemApplications(), "system"},
    };
}

std::vector<AppSnapshotRow> SoftwareSnapshotter::scan(const std::function<bool()>& stopped) const {
    const SandboxedApps sandboxed(folders_);
    const std::function<std::vector<AppSnapshotRow>()> sources[] = {
        [this] { return appRows(); },
        [this] { return homebrewRows(); },
        [this] { return launchdRows(); },
        [this] { return dpkgRows(); },
        [&sandboxed] { return sandboxed.flatpakRows(); },
        [&sandboxed] { return sandboxed.snapRows(); },
    };
    std::vector<AppSnapshotRow> rows;
    SourceCounts counts;
    for (const auto& source : sources) {
        // A stop request between sources drops everything gathered so far, so the result is either
        // all the sources or none.
        if (stopped && stopped()) return {};
        for (auto& row : source()) {
            // take runs only after keepWithinBounds passes, so a refused row does not use up its
            // source's count.
            if (keepWithinBounds(row) && counts.take(row.source)) rows.push_back(std::move(row));
        }
    }
    // The sort is stable, so rows whose names compare equal, such as "App" and "app", keep the
    // source order above.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const AppSnapshotRow& a, const AppSnapshotRow& b) { return nameLess(a.name, b.name); });
    return rows;
}

bool SoftwareSnapshotter::keepWithinBounds(AppSnapshotRow& row) {
    // An overlong path or bundleID drops the whole row, while the name and version are instead cut
    // to maxTextBytes at the start of a character.
    if (row.path.size() > maxPathBytes || (row.bundleID && row.bundleID->size() > maxTextBytes)) return false;
    cutText(row.name, maxTextBytes);
    if (row.version) cutText(*row.version, maxTextBytes);
    return true;
}

std::vector<AppSnapshotRow> SoftwareSnapshotter::appRows() const {
    std::vector<AppSnapshotRow> rows;
    std::unordered_set<std::string> taken;
    const PlistPass plists(plists_);
    SourceCounts counts;
    for (const auto& [folder, source] : applicationDirectories()) {
        for (const auto& path : findApps(folder, searchDepth)) {
            // The same bundle reached again through a later folder keeps the first source.
            if (!taken.insert(path).second) continue;
            // The cap breaks only this folder's loop, but the next "applications" folder shares
            // the count and stops at its first new bundle.
            if (!counts.take(source)) break;
            rows.push_back(row(path, source, plists));
        }
    }
    return rows;
}

AppSnapshotRow SoftwareSnapshotter::row(const std::string& bundlePath, const std::string& source,
                                        const PlistReader& plists) const {
    const AppBundleInfo info = AppBundleIndex::load(bundlePath, plists);
    AppSnapshotRow row;
    row.path = bundlePath;
    row.bundleID = info.bundleID;
    row.name = info.name;
    row.version = info.version;
    row.mtime = modificationSeconds(bundlePath);
    row.source = source;
    return row;
}

fsys::path SoftwareSnapshotter::homebrewPrefix() const {
    // The first candidate that exists wins, and an error from exists counts as absent. When
    // neither candidate is present, opt/homebrew is still returned.
    for (const fsys::path& candidate : {folders_.root / "opt" / "homebrew", folders_.root / "usr" / "local"}) {
        std::error_code error;
        if (fsys::exists(candidate, error)) return candidate;
    }
    return folders_.root / "opt" / "homebrew";
}

std::vector<AppSnapshotRow> SoftwareSnapshotter::homebrewRows() const {
    const fsys::path prefix = homebrewPrefix();
    std::vector<AppSnapshotRow> rows;
    addHomebrewRows(prefix / "Caskroom", "homebrew-cask", rows);
    addHomebrewRows(prefix / "Cellar", "homebrew", rows);
    return rows;
}

std::vector<AppSnapshotRow> SoftwareSnapshotter::launchdRows() const {
    const std::pair<fsys::path, const char*> places[] = {
        {folders_.userLaunchAgents(), "launchagent"},
        {folders_.libraryLaunchAgents(), "launchagent"},
        {folders_.libraryLaunchDaemons(), "launchdaemon"},
    };
    std::vector<AppSnapshotRow> rows;
    const PlistPass plists(plists_);
    SourceCounts counts;
    for (const auto& [folder, source] : places) {
        for (const auto& name : listing::sortedNames(folder)) {
            if (!name.ends_with(".plist")) continue;
            // Slots are counted before the plist is read, so files that give no dictionary or no
            // Label still use up the cap, and both agent folders share the one "launchagent"
            // count.
            if (!counts.take(source)) break;
            const fsys::path file = folder / name;
            const auto plist = plists.read(file);
            if (!plist || plist->type() != PlistValue::Type::dictionary) continue;
            const auto label = plist->stringFor("Label");
            if (!label) continue;
            AppSnapshotRow row;
            row.path = file.string();
            row.bundleID = label;
            row.name = *label;
            // The program path stands in for a version: a job pointed at
            // another program shows up as updated.
            row.version = plist->stringFor("Program");
            row.mtime = modificationSeconds(file);
            row.source = source;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<AppSnapshotRow> SoftwareSnapshotter::dpkgRows() const {
    const DpkgDatabase database(folders_);
    // The dpkg cap is applied while parsing, so the status file is read only up to that many
    // installed packages.
    const std::vector<DpkgPackage> packages = database.installed(maxRowsPerSource);
    // A package installed for two architectures shows each one's.
    std::unordered_map<std::string_view, int> copies;
    // The keys view names inside `packages`, which stays unchanged while they are used. For
    // example, libc6 for amd64 and for i386 gives the names "libc6:amd64" and "libc6:i386", both
    // with the bundleID "libc6".
    for (const auto& package : packages) ++copies[package.name];
    std::vector<AppSnapshotRow> rows;
    rows.reserve(packages.size());
    for (const auto& package : packages) {
        AppSnapshotRow row;
        // The package's file list names it uniquely, as dpkg itself does.
        row.path = database.listFile(package).string();
        row.bundleID = package.name;
        row.name = copies[package.name] > 1 ? package.name + ":" + package.architecture : package.name;
        row.version = package.version;
        row.source = "dpkg";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<AppChange> SoftwareSnapshotter::diff(const std::vector<AppSnapshotRow>& previous,
                                                 const std::vector<AppSnapshotRow>& current, const std::string& day) {
    std::unordered_map<std::string_view, const AppSnapshotRow*> before;
    // A path repeated in `previous` keeps its last row.
    for (const auto& row : previous) before[row.path] = &row;
    std::unordered_set<std::string_view> now;
    for (const auto& row : current) now.insert(row.path);

    std::vector<AppChange> changes;
    const auto change = [&](const AppSnapshotRow& row, const char* kind, std::optional<std::string> detail) {
        changes.push_back(AppChange{day, kind, row.path, row.bundleID, row.name, std::move(detail)});
    };
    for (const auto& row : current) {
        const auto found = before.find(row.path);
        const AppSnapshotRow* old = found == before.end() ? nullptr : found->second;
        if (!old) {
            change(row, "added", row.version);
        } else if (row.version && old->version != row.version) {
            change(row, "updated", old->version.value_or("?") + " \u2192 " + *row.version);
        } else if (!row.version && old->version) {
            // A version that went missing says nothing about the item.
        } else if (old->mtime >= 1 && row.mtime > old->mtime && row.mtime - old->mtime > rewriteSeconds &&
                   row.source == "applications") {
            change(row, "updated", T("Files rewritten (same version)"));
        }
    }
    // Removed rows come after all added and updated ones, in the previous snapshot's order, and
    // they carry the old row's asStored along.
    for (const auto& row : previous) {
        if (now.contains(row.path)) continue;
        change(row, "removed", row.version);
        changes.back().asStored = row.asStored;
    }
    return changes;
}

std::vector<std::string> SoftwareSnapshotter::findApps(const fsys::path& folder, int maxDepth) {
    return quarn::findApps(folder, maxDepth);
}

bool SoftwareSnapshotter::nameLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Gives a natural, ASCII case-insensitive order in which digit runs compare as numbers:
        // "App2" comes before "App10" because the run "2" is shorter than "10".
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Leading zeros carry no value; then the longer run is the larger number.
            while (i + 1 < a.size() && a[i] == '0' && isDigit(a[i + 1])) ++i;
            while (j + 1 < b.size() && b[j] == '0' && isDigit(b[j + 1])) ++j;
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            const auto runA = a.substr(i, endA - i);
            const auto runB = b.substr(j, endB - j);
            // A run made only of zeros keeps one "0", and "a007" and "a7" compare equal in both
            // directions.
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            i = endA;
            j = endB;
            continue;
        }
        // Bytes compare as unsigned values, so any non-ASCII byte sorts after every ASCII one.
        const auto ca = static_cast<unsigned char>(asciiLower(a[i]));
        const auto cb = static_cast<unsigned char>(asciiLower(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // The names are equal as far as the shorter one goes: `a` is less only when `b` goes on, so a
    // prefix comes first and two equal names give false.
    return i == a.size() && j < b.size();
}

}  // namespace quarn
