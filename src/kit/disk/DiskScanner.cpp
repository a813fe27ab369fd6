#include "kit/disk/DiskScanner.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "kit/attribution/AppBundleIndex.h"
#include "kit/attribution/InstalledAppIndex.h"
#include "kit/disk/DiskAdvisor.h"
#include "kit/attribution/AppBundleSearch.h"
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

// A measured place; the advice comes once every place is known.
DiskItem place(std::string path, int64_t bytes, Category category, Confidence confidence) {
    return DiskItem{std::move(path), bytes, category, confidence, std::nullopt};
}

// One app that will be reported, in discovery order.
struct FoundApp {
    AppBundleInfo info;
    int64_t bundleBytes = 0;
};

// Everything one scan builds up; nothing outlives the call.
struct ScanState {
    std::vector<FoundApp> apps;                          // the apps that will be reported
    std::vector<std::vector<DiskItem>> items;            // per app, same index as `apps`
    std::unordered_map<std::string, size_t> byBundleID;  // lowercased identifier -> app; a later app wins
    std::unordered_set<std::string> claimed;             // paths already counted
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
    Scan(const Folders& folders, const PlistReader& plists, const DiskScanner::ProgressHandler& progress,
         const std::stop_token& stop)
        : folders_(folders), plists_(plists), progress_(progress), stop_(stop) {}

    std::optional<std::vector<AppDiskUsage>> run(const DiskScanner::Options& options) {
        measureBundles(bundlePaths(options));
        if (stopped()) return std::nullopt;
        const auto library = folders_.userLibrary();
        attributeLibraryFolder(library / "Containers", Category::container);
        attributeLibraryFolder(library / "Group Containers", Category::groupContainer);
        attributeLibraryFolder(library / "Caches", Category::cache);
        attributeAppSupport(library / "Application Support");
        attributeKnownPaths();
        if (stopped()) return std::nullopt;
        // Folded before the advice, which a folded item does not get: a
        // folder of many thousand leftovers is never advised one by one.
        state_.leftovers = foldSmallLeftovers(std::move(state_.leftovers));
        attachAdvice();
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

    int64_t measure(const std::filesystem::path& path) const { return DiskScanner::allocatedSize(path, stop_); }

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

    void measureBundles(const std::vector<std::string>& paths) {
        const double steps = static_cast<double>(paths.size() + 1);
        for (size_t i = 0; i < paths.size() && !stopped(); ++i) {
            auto info = AppBundleIndex::load(paths[i], plists_);
            // Without an identifier nothing on disk can be tied to the app.
            if (!info.bundleID) continue;
            const int64_t bytes = measure(paths[i]);
            const std::string name = info.name;
            state_.apps.push_back({std::move(info), bytes});
            report(static_cast<double>(i) / steps, T("App bundle: %@", name));
        }
        for (size_t index = 0; index < state_.apps.size(); ++index) {
            const auto& app = state_.apps[index];
            state_.byBundleID[text::lowercased(*app.info.bundleID)] = index;
            // The bundle stays in the list whatever its size.
            state_.items.push_back({place(app.info.path, app.bundleBytes, Category::bundle, Confidence::definite)});
        }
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
        const int64_t bytes = measure(path);
        if (bytes < 1 || stopped()) return;
        state_.claimed.insert(key);
        const std::string name = text::lowercased(fileName);
        DiskItem item = place(std::move(key), bytes, category, Confidence::definite);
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
        NameIndex candidates;
        NameIndex firstWords;
        for (size_t index = 0; index < state_.apps.size(); ++index) {
            const auto& info = state_.apps[index].info;
            for (const auto& name : DiskScanner::candidateNames(info)) addName(candidates, name, index);
            if (const auto word = firstWord(info.name); !word.empty()) {
                addName(firstWords, DiskScanner::normalize(word), index);
            }
        }
        const auto names = listing::sortedNames(folder);
        const double count = static_cast<double>(std::max<size_t>(names.size(), 1));
        for (size_t k = 0; k < names.size() && !stopped(); ++k) {
            const auto path = folder / names[k];
            if (state_.claimed.contains(path.string())) continue;
            attributeAppSupportChild(path, DiskScanner::normalize(names[k]), candidates, firstWords);
            if (k % appSupportReportEvery == 0) report(0.9 + 0.1 * static_cast<double>(k) / count, names[k]);
        }
    }

    void attributeAppSupportChild(const std::filesystem::path& path, const std::string& name,
                                  const NameIndex& candidates, const NameIndex& firstWords) {
        std::optional<size_t> owner = soleOwner(candidates, name);
        Confidence confidence = Confidence::definite;
        if (!owner) {
            owner = soleOwner(firstWords, name);
            if (!owner) owner = ownerByPrefix(candidates, name);
            confidence = Confidence::probable;
        }
        if (!owner) return;
        const int64_t bytes = measure(path);
        if (bytes < 1 || stopped()) return;
        state_.claimed.insert(path.string());
        state_.items[*owner].push_back(place(path.string(), bytes, Category::appSupport, confidence));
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
                    const int64_t bytes = measure(full);
                    if (bytes < 1 || stopped()) continue;
                    state_.claimed.insert(full);
                    state_.items[index].push_back(place(full, bytes, Category::knownData, Confidence::definite));
                }
            }
        }
    }

    void attachAdvice() {
        std::unordered_set<std::string> installed;
        for (const auto& [bundleID, index] : state_.byBundleID) installed.insert(bundleID);
        const auto advise = [&](DiskItem& item) {
            if (!item.isFolded()) item.advice = DiskAdvisor::advice(item.path, item.category, installed);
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

    // Largest first (equal sizes in the order found); beyond the first
    // `listedLeftovers`, the leftovers become one item per folder they lie
    // in, placed by size among the rest.
    static std::vector<DiskItem> foldSmallLeftovers(std::vector<DiskItem> leftovers) {
        std::stable_sort(leftovers.begin(), leftovers.end(),
                         [](const DiskItem& a, const DiskItem& b) { return a.bytes > b.bytes; });
        if (leftovers.size() <= DiskScanner::listedLeftovers) return leftovers;
        std::vector<DiskItem> folded;
        for (size_t index = DiskScanner::listedLeftovers; index < leftovers.size(); ++index) {
            const DiskItem& item = leftovers[index];
            const std::string folder = std::filesystem::path(item.path).parent_path().string();
            auto into = std::find_if(folded.begin(), folded.end(), [&](const DiskItem& f) { return f.path == folder; });
            if (into == folded.end()) {
                folded.push_back(place(folder, 0, item.category, Confidence::definite));
                into = std::prev(folded.end());
            }
            into->bytes += item.bytes;
            ++into->foldedCount;
        }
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
            app.bundleID = info.bundleID;
            app.bundlePath = info.path;
            app.items = std::move(state_.items[index]);
            usage.push_back(std::move(app));
        }
        sortByTotal(usage);

        int64_t leftoverBytes = 0;
        for (const auto& item : state_.leftovers) leftoverBytes += item.bytes;
        if (leftoverBytes < minimumOrphanBytes) return usage;
        std::stable_sort(state_.leftovers.begin(), state_.leftovers.end(),
                         [](const DiskItem& a, const DiskItem& b) { return a.bytes > b.bytes; });
        AppDiskUsage orphan;
        orphan.id = AppDiskUsage::orphanID;
        orphan.name = T("Unattributed (leftovers & tool caches)");
        orphan.items = std::move(state_.leftovers);
        orphan.isOrphan = true;
        usage.push_back(std::move(orphan));
        sortByTotal(usage);
        return usage;
    }

    const Folders& folders_;
    const PlistReader& plists_;
    const DiskScanner::ProgressHandler& progress_;
    const std::stop_token& stop_;
    ScanState state_;
};

}  // namespace

DiskScanner::DiskScanner(Folders folders, const PlistReader& plists) : folders_(std::move(folders)), plists_(plists) {}

std::vector<AppDiskUsage> DiskScanner::scan(const Options& options, const ProgressHandler& progress,
                                            const std::stop_token& stop) const {
    Scan scan(folders_, plists_, progress, stop);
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

const std::vector<DiskScanner::KnownDataPath>& DiskScanner::knownDataPaths() {
    static const std::vector<KnownDataPath> table{
        {"com.apple.dt.Xcode", {"Library/Developer"}},
        {"com.google.android.studio", {"Library/Android"}},
    };
    return table;
}

}  // namespace quarn
