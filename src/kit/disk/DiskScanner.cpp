#include "kit/disk/DiskScanner.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "kit/attribution/AppBundleIndex.h"
#include "kit/attribution/AppBundleSearch.h"
#include "kit/attribution/DesktopAppIndex.h"
#include "kit/attribution/InstalledAppIndex.h"
#include "kit/disk/DesktopAppFiles.h"
#include "kit/disk/DesktopFolders.h"
#include "kit/disk/DiskAdvisor.h"
#include "kit/snapshot/DpkgDatabase.h"
#include "kit/support/FolderListing.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"
#include "platform/DiskUsage.h"

namespace quarn {
namespace {

using Category = DiskItem::Category;
using Confidence = DiskItem::Confidence;

// Progress is reported for every n-th child of these folders only, so a
// folder of thousands of children does not flood the receiver.
constexpr size_t libraryReportEvery = 25;
constexpr size_t appSupportReportEvery = 20;
// A candidate name this short ties nothing by prefix.
constexpr size_t shortestPrefixName = 4;
// The ending of a desktop file id.
constexpr std::string_view desktopSuffix = ".desktop";

// A measured place; the advice comes once every place is known.
DiskItem place(std::string path, const fs::Allocation& size, Category category, Confidence confidence) {
    DiskItem item{std::move(path), size.bytes, category, confidence, std::nullopt};
    item.sizeKnown = size.complete;
    return item;
}

// A place is reported from 1 byte up, and always when it could not be read
// in full: an unknown size is not an empty place.
bool isWorthReporting(const fs::Allocation& size) { return size.bytes >= 1 || !size.complete; }

// One app that will be reported, in discovery order.
struct FoundApp {
    AppBundleInfo info;
    fs::Allocation bundleSize;
    // Desktop apps only: the entry that speaks for the app, with the ids of
    // the entries folded into it, and its package.
    std::optional<DesktopAppFiles::App> desktop;
    // Desktop apps only: the app that counts its installed files when
    // another app does.
    std::optional<DesktopApp> filesCountedUnder;
};

// Everything one scan builds up; nothing outlives the call.
struct ScanState {
    std::vector<FoundApp> apps;                          // the apps that will be reported
    std::vector<std::vector<DiskItem>> items;            // per app, same index as `apps`
    std::unordered_map<std::string, size_t> byBundleID;  // lowercased identifier -> app; a later app wins
    std::unordered_map<std::string, size_t> byFlatpakID; // lowercased Flatpak id -> app
    std::unordered_map<std::string, size_t> bySnapName;  // lowercased snap name -> app
    std::unordered_set<std::string> installed;           // lowercased names the installed apps go by
    std::unordered_set<std::string> claimed;             // paths (and packages) already counted
    std::vector<DiskItem> leftovers;                     // places of no app, in the order found
};

// A normalised name -> the apps that go by it, ascending and without repeats.
using NameIndex = std::unordered_map<std::string, std::vector<size_t>>;

void addName(NameIndex& index, const std::string& name, size_t app) {
    auto& owners = index[name];
    if (owners.empty() || owners.back() != app) owners.push_back(app);
}

// The one app a name belongs to; absent when unknown or shared.
std::optional<size_t> soleOwner(const NameIndex& index, const std::string& name) {
    const auto it = index.find(name);
    if (it == index.end() || it->second.size() != 1) return std::nullopt;
    return it->second.front();
}

size_t characterCount(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The owner by the longest candidate name (of at least four characters,
// belonging to one app) that begins the folder's name. Only one prefix of a
// name has a given length, so trying them longest first settles every tie.
std::optional<size_t> ownerByPrefix(const NameIndex& candidates, const std::string& name) {
    for (size_t length = name.size(); length > 0; --length) {
        const bool endsCharacter = length == name.size() || (static_cast<unsigned char>(name[length]) & 0xC0) != 0x80;
        if (!endsCharacter) continue;
        const std::string prefix = name.substr(0, length);
        if (characterCount(prefix) < shortestPrefixName) break;
        if (auto owner = soleOwner(candidates, prefix)) return owner;
    }
    return std::nullopt;
}

std::string firstWord(std::string_view name) {
    for (auto word : text::split(name, ' ')) {
        if (!word.empty()) return std::string(word);
    }
    return {};
}

class Scan {
public:
    Scan(const Folders& folders, const PlistReader& plists, const DiskUsageReader& reader,
         const DiskScanner::ProgressHandler& progress, const std::stop_token& stop)
        : folders_(folders), plists_(plists), reader_(reader), progress_(progress), stop_(stop) {}

    std::optional<std::vector<AppDiskUsage>> run(const DiskScanner::Options& options) {
        measureApps(bundlePaths(options), desktopApps());
        if (stopped()) return std::nullopt;
        buildNameIndexes();
        const auto library = folders_.userLibrary();
        attributeLibraryFolder(library / "Containers", Category::container);
        attributeLibraryFolder(library / "Group Containers", Category::groupContainer);
        attributeLibraryFolder(library / "Caches", Category::cache);
        attributeSandboxData(folders_.flatpakAppData(), state_.byFlatpakID);
        attributeSandboxData(folders_.snapUserData(), state_.bySnapName);
        attributeXdgFolder(folders_.cache, Category::cache);
        attributeHomeToolCaches();
        attributeAppSupport(library / "Application Support");
        for (const auto& folder : {folders_.config, folders_.applicationSupport, folders_.state}) {
            attributeXdgFolder(folder, Category::appSupport);
        }
        attributeKnownPaths();
        if (stopped()) return std::nullopt;
        // Advised before folding: a folded item carries the advice of the
        // places it stands for, so it counts where they would.
        attachAdvice();
        state_.leftovers = foldSmallLeftovers(std::move(state_.leftovers));
        auto results = reportedUsage(options.minimumOrphanBytes);
        report(1.0, T("Done"));
        return results;
    }

private:
    bool stopped() const { return stop_.stop_requested(); }

    // A stopped scan reports nothing more: its caller has stopped listening.
    void report(double fraction, std::string current) const {
        if (progress_ && !stopped()) progress_(DiskScanner::Progress{fraction, std::move(current)});
    }

    // The macOS layout: hidden entries below a place are system metadata.
    fs::Allocation measure(const std::filesystem::path& path) const {
        return reader_.measure(path, fs::HiddenEntries::skipped, stop_);
    }
    // A Linux home keeps real data in dot-folders (a snap's ~/.config).
    fs::Allocation measureHome(const std::filesystem::path& path) const {
        return reader_.measure(path, fs::HiddenEntries::counted, stop_);
    }

    // /Applications, ~/Applications, then (when asked) /System/Applications,
    // each path once.
    std::vector<std::string> bundlePaths(const DiskScanner::Options& options) const {
        std::vector<std::filesystem::path> roots{folders_.applications(), folders_.userApplications()};
        if (options.includeSystemApps) roots.push_back(folders_.systemApplications());
        std::vector<std::string> paths;
        std::unordered_set<std::string> seen;
        for (const auto& root : roots) {
            for (auto& path : findApps(root, InstalledAppIndex::searchDepth)) {
                if (seen.insert(path).second) paths.push_back(std::move(path));
            }
        }
        return paths;
    }

    // Every shown desktop app, by its entries in the desktop's precedence.
    std::vector<DesktopAppFiles::App> desktopApps() const {
        return DesktopAppFiles::resolve(folders_, DesktopAppIndex::scan(folders_).apps());
    }

    // App bundles first, then the desktop apps; progress counts both.
    void measureApps(const std::vector<std::string>& paths, std::vector<DesktopAppFiles::App> desktop) {
        const double steps = static_cast<double>(paths.size() + desktop.size() + 1);
        const PlistPass plists(plists_);
        for (size_t i = 0; i < paths.size() && !stopped(); ++i) {
            auto info = AppBundleIndex::load(paths[i], plists);
            // Without an identifier nothing on disk can be tied to the app.
            if (!info.bundleID) continue;
            const auto size = measure(paths[i]);
            const std::string name = info.name;
            state_.apps.push_back({std::move(info), size, std::nullopt, std::nullopt});
            report(static_cast<double>(i) / steps, T("Installed files: %@", name));
        }
        // Files another app counts are measured for that app alone.
        std::vector<std::optional<DesktopApp>> countedUnder(desktop.size());
        for (size_t i = 0; i < desktop.size(); ++i) {
            if (desktop[i].countedBy) countedUnder[i] = desktop[*desktop[i].countedBy].desktop;
        }
        for (size_t i = 0; i < desktop.size() && !stopped(); ++i) {
            auto& app = desktop[i];
            // The entry's own name; its Chinese name travels beside it, so
            // that the results read in either language.
            AppBundleInfo info{app.path, app.desktop.desktopID, app.desktop.name, std::nullopt, std::nullopt};
            const auto size = countedUnder[i] ? fs::Allocation{} : measureDesktopApp(app);
            const std::string name = app.desktop.displayName(L10n::isChinese());
            state_.apps.push_back({std::move(info), size, std::move(app), std::move(countedUnder[i])});
            report(static_cast<double>(paths.size() + i) / steps, T("Installed files: %@", name));
        }
        for (size_t index = 0; index < state_.apps.size(); ++index) {
            const auto& app = state_.apps[index];
            state_.byBundleID[text::lowercased(*app.info.bundleID)] = index;
            // The bundle stays in the list whatever its size.
            DiskItem bundle = place(app.info.path, app.bundleSize, Category::bundle, Confidence::definite);
            if (const auto& owner = app.filesCountedUnder) {
                bundle.countedUnder = owner->name;
                bundle.countedUnderChinese = owner->chineseName;
            }
            state_.items.push_back({std::move(bundle)});
        }
    }

    // The app's installed files; files that another app's entry already
    // counted (one package, one folder) count once per scan.
    fs::Allocation measureDesktopApp(const DesktopAppFiles::App& app) {
        if (!state_.claimed.insert(app.claim).second) return {};
        switch (app.source) {
            case DesktopAppFiles::Source::package:
                return reader_.measureFiles(DpkgDatabase(folders_).files(*app.package), stop_);
            case DesktopAppFiles::Source::flatpak:
            case DesktopAppFiles::Source::snap:
            case DesktopAppFiles::Source::program:
            case DesktopAppFiles::Source::entry: return measureHome(app.path);
        }
        return {};
    }

    // The names the apps go by, for tying folders to them and for the
    // advice's installed set: identifiers, and for desktop apps their ids
    // with and without ".desktop", Flatpak ids, snap names, programs and
    // packages. Name indexes (candidates, first words) hold the Linux apps'
    // names as well as the bundles'.
    void buildNameIndexes() {
        for (const auto& [bundleID, index] : state_.byBundleID) state_.installed.insert(bundleID);
        for (size_t index = 0; index < state_.apps.size(); ++index) {
            const auto& found = state_.apps[index];
            std::string matchName = found.info.name;
            std::vector<std::string> candidates;
            if (found.desktop) {
                const auto& app = *found.desktop;
                matchName = app.desktop.name;
                candidates = DiskScanner::candidateNames(app.desktop, app.package);
                addDesktopKeys(app, index);
            } else {
                candidates = DiskScanner::candidateNames(found.info);
            }
            for (const auto& name : candidates) addName(candidates_, name, index);
            if (const auto word = firstWord(matchName); !word.empty()) {
                addName(firstWords_, DiskScanner::normalize(word), index);
            }
        }
    }

    void addDesktopKeys(const DesktopAppFiles::App& app, size_t index) {
        const auto key = [&](std::unordered_map<std::string, size_t>& map, const std::string& name) {
            const std::string lowered = text::lowercased(name);
            map[lowered] = index;
            state_.installed.insert(lowered);
        };
        std::vector<std::string> ids{app.desktop.desktopID};
        ids.insert(ids.end(), app.otherIDs.begin(), app.otherIDs.end());
        for (const auto& id : ids) {
            key(state_.byBundleID, id);
            if (id.ends_with(desktopSuffix)) key(state_.byBundleID, id.substr(0, id.size() - desktopSuffix.size()));
        }
        if (app.desktop.flatpakID) key(state_.byFlatpakID, *app.desktop.flatpakID);
        if (app.desktop.snapName) key(state_.bySnapName, *app.desktop.snapName);
        for (const auto& program : {app.desktop.program, app.desktop.executable}) {
            if (program) state_.installed.insert(text::lowercased(std::filesystem::path(*program).filename().string()));
        }
        if (app.package) state_.installed.insert(text::lowercased(*app.package));
    }

    std::optional<size_t> appByBundleID(const std::string& name) const {
        if (const auto it = state_.byBundleID.find(name); it != state_.byBundleID.end()) return it->second;
        if (const auto it = state_.byBundleID.find(DiskScanner::stripTeamPrefix(name)); it != state_.byBundleID.end()) {
            return it->second;
        }
        return std::nullopt;
    }

    // Containers, Group Containers and Caches: children named by a bundle
    // identifier (possibly team- or group-prefixed) belong to that app.
    void attributeLibraryFolder(const std::filesystem::path& folder, Category category) {
        const auto names = listing::sortedNames(folder);
        const double count = static_cast<double>(std::max<size_t>(names.size(), 1));
        for (size_t k = 0; k < names.size() && !stopped(); ++k) {
            attributeLibraryChild(folder / names[k], names[k], category);
            if (k % libraryReportEvery == 0) report(0.7 + 0.2 * static_cast<double>(k) / count, names[k]);
        }
    }

    void attributeLibraryChild(const std::filesystem::path& path, const std::string& fileName, Category category) {
        std::string key = path.string();
        if (state_.claimed.contains(key)) return;
        const auto size = measure(path);
        if (!isWorthReporting(size) || stopped()) return;
        state_.claimed.insert(key);
        const std::string name = text::lowercased(fileName);
        DiskItem item = place(std::move(key), size, category, Confidence::definite);
        if (const auto app = appByBundleID(name)) {
            state_.items[*app].push_back(std::move(item));
        } else if (!name.starts_with("com.apple.")) {
            // The system's own places are nobody's leftovers.
            state_.leftovers.push_back(std::move(item));
        }
    }

    // Application Support folders are named after apps rather than by
    // identifier: tied by candidate name, else by the first word of an app's
    // name, else by a candidate name that begins the folder's name. A name
    // that two apps share decides nothing; an unmatched folder is left out.
    void attributeAppSupport(const std::filesystem::path& folder) {
        const auto names = listing::sortedNames(folder);
        const double count = static_cast<double>(std::max<size_t>(names.size(), 1));
        for (size_t k = 0; k < names.size() && !stopped(); ++k) {
            const auto path = folder / names[k];
            if (state_.claimed.contains(path.string())) continue;
            if (const auto owner = ownerByName(DiskScanner::normalize(names[k]))) {
                const auto size = measure(path);
                addOwned(path, size, Category::appSupport, *owner);
            }
            if (k % appSupportReportEvery == 0) report(0.9 + 0.1 * static_cast<double>(k) / count, names[k]);
        }
    }

    struct Owner {
        size_t app = 0;
        Confidence confidence = Confidence::definite;
    };

    // The app a folder's normalised name belongs to, by the rules above.
    std::optional<Owner> ownerByName(const std::string& name) const {
        if (const auto owner = soleOwner(candidates_, name)) return Owner{*owner, Confidence::definite};
        if (const auto owner = soleOwner(firstWords_, name)) return Owner{*owner, Confidence::probable};
        if (const auto owner = ownerByPrefix(candidates_, name)) return Owner{*owner, Confidence::probable};
        return std::nullopt;
    }

    void addOwned(const std::filesystem::path& path, const fs::Allocation& size, Category category, const Owner& owner) {
        if (!isWorthReporting(size) || stopped()) return;
        state_.claimed.insert(path.string());
        state_.items[owner.app].push_back(place(path.string(), size, category, owner.confidence));
    }

    void addLeftover(const std::filesystem::path& path, const fs::Allocation& size, Category category) {
        if (!isWorthReporting(size) || stopped()) return;
        state_.claimed.insert(path.string());
        state_.leftovers.push_back(place(path.string(), size, category, Confidence::definite));
    }

    // A usable place: an absolute folder that holds none of the others (an
    // XDG variable pointing at the home folder itself must not make every
    // other place a child of it, counted twice).
    bool isPlace(const std::filesystem::path& folder) const {
        if (folder.empty() || !folder.is_absolute()) return false;
        return !holdsAnotherPlace(folder, folder);
    }

    // Whether `path` is or holds one of the scanned places other than `self`.
    bool holdsAnotherPlace(const std::filesystem::path& path, const std::filesystem::path& self) const {
        const std::string inside = path.lexically_normal().string() + "/";
        const std::filesystem::path places[] = {folders_.userLibrary(), folders_.flatpakAppData(),
                                                folders_.snapUserData(), folders_.cache, folders_.config,
                                                folders_.applicationSupport, folders_.state};
        for (const auto& place : places) {
            if (place.empty() || place == self) continue;
            const std::string other = place.lexically_normal().string() + "/";
            if (other.starts_with(inside)) return true;
        }
        return false;
    }

    // ~/.var/app and ~/snap: one folder per Flatpak app or snap, named by
    // its id. The data of an app that is no longer installed is a leftover.
    void attributeSandboxData(const std::filesystem::path& folder,
                              const std::unordered_map<std::string, size_t>& owners) {
        if (!isPlace(folder)) return;
        const auto names = listing::sortedNames(folder);
        const double count = static_cast<double>(std::max<size_t>(names.size(), 1));
        for (size_t k = 0; k < names.size() && !stopped(); ++k) {
            const auto path = folder / names[k];
            if (!state_.claimed.contains(path.string())) {
                const auto size = measureHome(path);
                if (const auto it = owners.find(text::lowercased(names[k])); it != owners.end()) {
                    addOwned(path, size, Category::container, Owner{it->second, Confidence::definite});
                } else {
                    addLeftover(path, size, Category::container);
                }
            }
            if (k % libraryReportEvery == 0) report(0.7 + 0.2 * static_cast<double>(k) / count, names[k]);
        }
    }

    // An XDG folder: children named by an app's desktop file id, else tied by
    // its names as Application Support folders are. The desktop's own
    // folders belong to no app; shared caches among them are listed with
    // their advice. What no app owns is a leftover in the cache folder and
    // left out elsewhere (settings and data of unknown owners are not
    // guessed at).
    void attributeXdgFolder(const std::filesystem::path& folder, Category category) {
        if (!isPlace(folder)) return;
        const bool isCache = category == Category::cache;
        const auto names = listing::sortedNames(folder);
        const double count = static_cast<double>(std::max<size_t>(names.size(), 1));
        const size_t every = isCache ? libraryReportEvery : appSupportReportEvery;
        const double start = isCache ? 0.7 : 0.9;
        const double span = isCache ? 0.2 : 0.1;
        for (size_t k = 0; k < names.size() && !stopped(); ++k) {
            attributeXdgChild(folder, names[k], category);
            if (k % every == 0) report(start + span * static_cast<double>(k) / count, names[k]);
        }
    }

    void attributeXdgChild(const std::filesystem::path& folder, const std::string& fileName, Category category) {
        const auto path = folder / fileName;
        if (state_.claimed.contains(path.string()) || holdsAnotherPlace(path, {})) return;
        const bool isCache = category == Category::cache;
        const std::string name = text::lowercased(fileName);
        switch (DesktopFolders::kind(name, isCache)) {
            case DesktopFolders::Kind::folder: return;
            case DesktopFolders::Kind::cache: addLeftover(path, measureHome(path), category); return;
            case DesktopFolders::Kind::none: break;
        }
        std::optional<Owner> owner;
        if (const auto it = state_.byBundleID.find(name); it != state_.byBundleID.end()) {
            owner = Owner{it->second, Confidence::definite};
        } else {
            owner = ownerByName(DiskScanner::normalize(fileName));
        }
        if (owner) {
            addOwned(path, measureHome(path), category, *owner);
        } else if (isCache) {
            addLeftover(path, measureHome(path), category);
        }
    }

    // Tool caches outside the cache folder, among the leftovers with their advice.
    void attributeHomeToolCaches() {
        if (folders_.home.empty() || !folders_.home.is_absolute()) return;
        for (const auto relative : DiskScanner::homeToolCaches) {
            const auto path = folders_.home / relative;
            if (state_.claimed.contains(path.string()) || holdsAnotherPlace(path, {})) continue;
            addLeftover(path, measureHome(path), Category::cache);
        }
    }

    // The fixed data folders of developer tools, for the apps that own them.
    void attributeKnownPaths() {
        for (size_t index = 0; index < state_.apps.size() && !stopped(); ++index) {
            const std::string& bundleID = *state_.apps[index].info.bundleID;
            for (const auto& [knownID, relativePaths] : DiskScanner::knownDataPaths()) {
                if (knownID != bundleID) continue;
                for (auto relative : relativePaths) {
                    const std::string full = (folders_.home / relative).string();
                    if (state_.claimed.contains(full)) continue;
                    const auto size = measure(full);
                    if (!isWorthReporting(size) || stopped()) continue;
                    state_.claimed.insert(full);
                    state_.items[index].push_back(place(full, size, Category::knownData, Confidence::definite));
                }
            }
        }
    }

    void attachAdvice() {
        const auto advise = [&](DiskItem& item) {
            item.advice = DiskAdvisor::advice(item.path, item.category, state_.installed);
        };
        for (auto& items : state_.items) std::for_each(items.begin(), items.end(), advise);
        std::for_each(state_.leftovers.begin(), state_.leftovers.end(), advise);
    }

    // Largest total first; equal totals keep their order.
    static void sortByTotal(std::vector<AppDiskUsage>& usage) {
        std::vector<std::pair<int64_t, size_t>> keys;
        for (size_t i = 0; i < usage.size(); ++i) keys.emplace_back(usage[i].total(), i);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<AppDiskUsage> sorted;
        sorted.reserve(usage.size());
        for (const auto& key : keys) sorted.push_back(std::move(usage[key.second]));
        usage = std::move(sorted);
    }

    // How careful an advice is, least first. A place without advice is no
    // safer than safe: safe places folded with it fold into an item
    // without advice.
    static int caution(const std::optional<DiskAdvice>& advice) {
        if (!advice) return 1;
        switch (advice->level) {
            case DiskAdvice::Level::safe: return 0;
            case DiskAdvice::Level::review: return 2;
            case DiskAdvice::Level::keep: return 3;
        }
        return 2;
    }

    // Largest first (equal sizes in the order found); beyond the first
    // `listedLeftovers`, the leftovers become one item per folder they lie
    // in, placed by size among the rest, with the advice they share.
    static std::vector<DiskItem> foldSmallLeftovers(std::vector<DiskItem> leftovers) {
        std::stable_sort(leftovers.begin(), leftovers.end(),
                         [](const DiskItem& a, const DiskItem& b) { return a.bytes > b.bytes; });
        if (leftovers.size() <= DiskScanner::listedLeftovers) return leftovers;
        std::vector<DiskItem> folded;
        // Same index as `folded`: the place whose advice the folded item
        // carries. That of the places it stands for when they share it;
        // where they differ, the most careful of theirs, as the largest such
        // place has it (largest first already: the first of the most
        // careful level wins).
        std::vector<const DiskItem*> adviceFrom;
        for (size_t index = DiskScanner::listedLeftovers; index < leftovers.size(); ++index) {
            const DiskItem& item = leftovers[index];
            const std::string folder = std::filesystem::path(item.path).parent_path().string();
            auto into = std::find_if(folded.begin(), folded.end(), [&](const DiskItem& f) { return f.path == folder; });
            if (into == folded.end()) {
                folded.push_back(place(folder, {}, item.category, Confidence::definite));
                adviceFrom.push_back(&item);
                into = std::prev(folded.end());
            }
            into->bytes += item.bytes;
            into->sizeKnown = into->sizeKnown && item.sizeKnown;
            ++into->foldedCount;
            const DiskItem*& chosen = adviceFrom[static_cast<size_t>(into - folded.begin())];
            if (caution(item.advice) > caution(chosen->advice)) chosen = &item;
        }
        for (size_t index = 0; index < folded.size(); ++index) folded[index].advice = adviceFrom[index]->advice;
        leftovers.resize(DiskScanner::listedLeftovers);
        for (auto& item : folded) leftovers.push_back(std::move(item));
        std::stable_sort(leftovers.begin(), leftovers.end(),
                         [](const DiskItem& a, const DiskItem& b) { return a.bytes > b.bytes; });
        return leftovers;
    }

    std::vector<AppDiskUsage> reportedUsage(int64_t minimumOrphanBytes) {
        std::vector<AppDiskUsage> usage;
        for (size_t index = 0; index < state_.apps.size(); ++index) {
            auto& info = state_.apps[index].info;
            AppDiskUsage app;
            app.id = info.bundleID.value_or(info.path);
            app.name = info.name;
            if (const auto& desktop = state_.apps[index].desktop) app.chineseName = desktop->desktop.chineseName;
            app.bundleID = info.bundleID;
            app.bundlePath = info.path;
            app.items = std::move(state_.items[index]);
            usage.push_back(std::move(app));
        }
        sortByTotal(usage);

        int64_t leftoverBytes = 0;
        bool leftoverSizesKnown = true;
        for (const auto& item : state_.leftovers) {
            leftoverBytes += item.bytes;
            leftoverSizesKnown = leftoverSizesKnown && item.sizeKnown;
        }
        // A leftover that could not be read may be of any size: it is never
        // taken for one below the minimum.
        if (leftoverBytes < minimumOrphanBytes && leftoverSizesKnown) return usage;
        std::stable_sort(state_.leftovers.begin(), state_.leftovers.end(),
                         [](const DiskItem& a, const DiskItem& b) { return a.bytes > b.bytes; });
        AppDiskUsage orphan;
        orphan.id = AppDiskUsage::orphanID;
        orphan.name = AppDiskUsage::orphanName;
        orphan.items = std::move(state_.leftovers);
        orphan.isOrphan = true;
        usage.push_back(std::move(orphan));
        sortByTotal(usage);
        return usage;
    }

    const Folders& folders_;
    const PlistReader& plists_;
    const DiskUsageReader& reader_;
    const DiskScanner::ProgressHandler& progress_;
    const std::stop_token& stop_;
    ScanState state_;
    NameIndex candidates_;  // normalised candidate name -> apps
    NameIndex firstWords_;  // normalised first word of an app's name -> apps
};

}  // namespace

DiskScanner::DiskScanner(Folders folders, const PlistReader& plists, const DiskUsageReader& reader)
    : folders_(std::move(folders)), plists_(plists), reader_(reader) {}

std::vector<AppDiskUsage> DiskScanner::scan(const Options& options, const ProgressHandler& progress,
                                            const std::stop_token& stop) const {
    Scan scan(folders_, plists_, reader_, progress, stop);
    auto results = scan.run(options);
    return results ? std::move(*results) : std::vector<AppDiskUsage>{};
}

int64_t DiskScanner::allocatedSize(const std::filesystem::path& path, const std::stop_token& stop) {
    return fs::allocatedSize(path, stop);
}

std::string DiskScanner::normalize(std::string_view name) {
    std::string normalized;
    normalized.reserve(name.size());
    for (char c : text::lowercased(name)) {
        if (c != ' ' && c != '.' && c != '-') normalized.push_back(c);
    }
    return normalized;
}

std::string DiskScanner::stripTeamPrefix(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return std::string(name);
    const auto rest = name.substr(dot + 1);
    if (rest.starts_with("com.") || rest.starts_with("org.") || rest.starts_with("net.")) return std::string(rest);
    return std::string(name);
}

std::vector<std::string> DiskScanner::candidateNames(const AppBundleInfo& app) {
    std::vector<std::string> names;
    const auto add = [&](std::string_view raw) {
        auto name = normalize(raw);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    add(app.name);
    if (app.executable && !app.executable->empty()) add(*app.executable);
    if (app.bundleID) {
        std::string_view last;
        for (auto component : text::split(*app.bundleID, '.')) {
            if (!component.empty()) last = component;
        }
        if (!last.empty()) add(last);
    }
    return names;
}

std::vector<std::string> DiskScanner::candidateNames(const DesktopApp& app, const std::optional<std::string>& package) {
    std::vector<std::string> names;
    const auto add = [&](std::string_view raw) {
        auto name = normalize(raw);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    add(app.name);
    std::string_view id = app.desktopID;
    if (id.ends_with(desktopSuffix)) id.remove_suffix(desktopSuffix.size());
    std::string_view last;
    for (auto component : text::split(id, '.')) {
        if (!component.empty()) last = component;
    }
    add(last);
    for (const auto& program : {app.program, app.executable}) {
        if (program) add(std::filesystem::path(*program).filename().string());
    }
    if (package) add(*package);
    if (app.snapName) add(*app.snapName);
    return names;
}

const std::vector<DiskScanner::KnownDataPath>& DiskScanner::knownDataPaths() {
    static const std::vector<KnownDataPath> table{
        {"com.apple.dt.Xcode", {"Library/Developer"}},
        {"com.google.android.studio", {"Library/Android"}},
    };
    return table;
}

}  // namespace quarn
