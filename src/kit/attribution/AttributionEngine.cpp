/*
 * Decides who owns each sampled process. enrich refreshes the launchd and desktop-app indices,
 * indexes the sample by pid, and runs resolve on each process, where the first rule that matches
 * wins: bundle, desktop program, app ancestor, launchd job, systemd service, regular user, system.
 * deepEnrich is a separate, costlier pass that reads the open files of system or unknown
 * processes. It stores hits in deepCache_, which enrich later reapplies over weak results, and it
 * suppresses misses for a backoff period. units_ remembers each process's unit placement and is
 * pruned once it outgrows the sample.
 */
#include "kit/attribution/AttributionEngine.h"

#include <array>

#include "kit/text/L10n.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

using Kind = Attribution::Kind;

// Extensions of the disk images that virtual machines run from.
constexpr std::array<std::string_view, 6> virtualDiskExtensions{"raw", "qcow2", "vmdk", "vdi", "sparseimage",
                                                                "sparsebundle"};

// How many units of ended processes the first pass keeps before it forgets them.
constexpr std::size_t unitSlack = 256;

// Group containers first: their identifiers are the ones that carry a team prefix.
constexpr std::array<std::string_view, 2> containerMarkers{"/Library/Group Containers/", "/Library/Containers/"};

// The text after the last "." of the last path component; empty without one.
std::string extensionOf(std::string_view path) {
    // Example: "/vm/Disk.QCOW2" gives "qcow2", and "a.tar.gz" gives "gz"; a dot in a folder name
    // is never used.
    const size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return {};
    return text::lowercased(last.substr(dot + 1));
}

bool isVirtualDisk(std::string_view path) {
    const std::string extension = extensionOf(path);
    for (const auto candidate : virtualDiskExtensions) {
        if (extension == candidate) return true;
    }
    return false;
}

Attribution appAttribution(const AppBundleInfo& info, std::vector<std::string> evidence) {
    // A bundle without an identifier is identified by its folder path.
    return Attribution{Kind::app, info.bundleID.value_or(info.path), info.name, info.path, std::move(evidence)};
}

// A desktop app described as a bundle: its entry stands for the bundle
// folder and its desktop file id for the identifier.
AppBundleInfo asBundle(const DesktopApp& app) {
    // A desktop app has no version, so that field is always absent.
    return AppBundleInfo{app.entryPath, app.desktopID, app.displayName(L10n::isChinese()), std::nullopt, app.executable};
}

}  // namespace

AttributionEngine::AttributionEngine() : AttributionEngine(Sources{}) {}

AttributionEngine::AttributionEngine(Sources sources)
    : sources_(std::move(sources)),
      systemUsers_(sources_.systemUsers ? *sources_.systemUsers : SystemUsers::system(sources_.folders)),
      apps_(*sources_.plists),
      launchd_(sources_.folders, *sources_.plists, *sources_.runner, sources_.launchctlPath),
      installed_(sources_.folders, *sources_.plists) {}

std::vector<EnrichedProcess> AttributionEngine::enrich(const std::vector<ProcessSample>& samples) {
    launchd_.refresh(sources_.clock->uptimeNanoseconds());
    installed_.refreshDesktopApps(sources_.clock->uptimeNanoseconds());

    SamplesByPid byPid;
    byPid.reserve(samples.size());
    // The map holds pointers into `samples`, valid only during this call; when a pid repeats, the
    // later sample wins.
    for (const auto& sample : samples) byPid.insert_or_assign(sample.pid(), &sample);

    // Only once over the limit, the cache is cut down to keys present in this sample.
    if (deepCache_.size() > deepCacheLimit) {
        std::unordered_map<ProcKey, Attribution> kept;
        for (const auto& sample : samples) {
            if (auto it = deepCache_.find(sample.key); it != deepCache_.end()) kept.insert(*it);
        }
        deepCache_ = std::move(kept);
    }

    std::vector<EnrichedProcess> enriched;
    enriched.reserve(samples.size());
    for (const auto& sample : samples) {
        Attribution attribution = resolve(sample, byPid);
        // Deep results only replace weak answers; any earlier rule that found an owner keeps its
        // result.
        if (attribution.kind == Kind::system || attribution.kind == Kind::unknown) {
            if (auto it = deepCache_.find(sample.key); it != deepCache_.end()) attribution = it->second;
        }
        enriched.push_back(EnrichedProcess{sample, std::move(attribution)});
    }
    // Units of processes that have ended are forgotten.
    if (units_.size() > samples.size() + unitSlack) {
        std::erase_if(units_, [&](const auto& entry) {
            const auto it = byPid.find(entry.first.pid);
            return it == byPid.end() || it->second->key != entry.first;
        });
    }
    return enriched;
}

// The order of the rules is the order of precedence; each returns as soon as it matches.
Attribution AttributionEngine::resolve(const ProcessSample& sample, const SamplesByPid& byPid) const {
    // 1: the executable lies inside an app bundle.
    if (sample.path) {
        if (const auto info = apps_.infoForExecutable(*sample.path)) {
            std::vector<std::string> evidence{T("Executable lives inside %@.app", info->name)};
            if (info->bundleID) evidence.push_back(T("bundle id: %@", *info->bundleID));
            return appAttribution(*info, std::move(evidence));
        }
    }
    // 1 on Linux: the executable is an installed app's program.
    if (auto desktopOwner = desktopAttribution(sample)) return std::move(*desktopOwner);
    // 2: an app started it.
    if (const auto ancestor = appAncestor(sample, byPid)) {
        // Ancestors found through a desktop entry get a third evidence line naming that entry.
        if (ancestor->desktopEntry) {
            return appAttribution(ancestor->info, {T("Started by %@", ancestor->info.name),
                                                   T("Parent %@ (pid %d)", ancestor->name, ancestor->pid),
                                                   T("desktop entry: %@", *ancestor->desktopEntry)});
        }
        return appAttribution(ancestor->info, {T("Started by %@.app", ancestor->info.name),
                                               T("Parent %@ (pid %d)", ancestor->name, ancestor->pid)});
    }
    // 3 and 4: a launchd job.
    if (auto launchdOwner = launchdAttribution(sample)) return std::move(*launchdOwner);
    // 3 on Linux: the systemd service it runs in is its job.
    if (auto serviceOwner = serviceAttribution(sample)) return std::move(*serviceOwner);
    // 5: a program of a regular user that nothing above claims.
    if (!systemUsers_.isSystemUser(sample.uid)) {
        // The program's own name serves as both identifier and owner text.
        return Attribution{Kind::unknown, sample.name, sample.name, std::nullopt, {}};
    }
    // 6: the system.
    // The owner text is the plain "System": no platform name in it.
    return Attribution{Kind::system, "system", T("System"), std::nullopt,
                       {T("System-user process (uid %d)", sample.uid)}};
}

std::optional<Attribution> AttributionEngine::desktopAttribution(const ProcessSample& sample) const {
    if (!sample.path) return std::nullopt;
    const auto desktop = installed_.desktopApps();
    const auto match = desktop->appForExecutable(*sample.path);
    if (!match) return std::nullopt;
    const DesktopApp& app = *match->app;
    const std::string name = app.displayName(L10n::isChinese());
    std::string first;
    // For a folder match, the trailing slash of the app folder is trimmed unless the folder is
    // just "/".
    if (match->kind == DesktopAppIndex::MatchKind::folder) {
        std::string folder = app.appFolder.value_or("");
        if (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
        first = T("Executable lives inside %@", folder);
    } else {
        first = T("Executable is the program of %@", name);
    }
    return appAttribution(asBundle(app), {std::move(first), T("desktop entry: %@", app.entryPath)});
}

std::optional<Attribution> AttributionEngine::launchdAttribution(const ProcessSample& sample) const {
    // Only jobs in the "user" domain count as agents; a label whose job cannot be found counts as
    // a daemon.
    const auto kindOf = [](const std::optional<LaunchdJob>& job) {
        return job && job->domain == "user" ? Kind::agent : Kind::daemon;
    };
    // A pid the launchd index already knows wins over any match by path.
    if (auto label = launchd_.label(sample.pid())) {
        const auto job = launchd_.job(*label);
        std::vector<std::string> evidence{T("Managed by launchd: %@", *label)};
        if (job) evidence.push_back(T("plist: %@", job->plistPath));
        return Attribution{kindOf(job), *label, sample.name, job ? job->program : std::nullopt, std::move(evidence)};
    }
    // A parentless process whose executable is exactly a job's program.
    if (!sample.path || sample.path->empty() || sample.ppid > 1) return std::nullopt;
    const auto labels = launchd_.labels(*sample.path);
    if (labels.empty()) return std::nullopt;
    const std::string& label = labels.front();
    const auto job = launchd_.job(label);
    return Attribution{kindOf(job), label, sample.name, job ? job->program : std::nullopt,
                       {T("The launchd plist's Program is exactly this path"), T("label: %@", label)}};
}

std::optional<Attribution> AttributionEngine::serviceAttribution(const ProcessSample& sample) const {
    // Placements, including absent ones, are cached per process key, so the process source is
    // asked once per process.
    const auto& placement = unitPlacement(sample);
    // Scopes (a login session, an app the desktop launched, the manager
    // itself) are no job of their own.
    if (!placement || !isServiceUnitName(placement->unit)) return std::nullopt;
    const bool user = placement->manager == UnitPlacement::Manager::user;
    return Attribution{user ? Kind::agent : Kind::daemon, placement->unit, sample.name, std::nullopt,
                       {user ? T("systemd user service: %@", placement->unit)
                             : T("systemd system service: %@", placement->unit)}};
}

const std::optional<UnitPlacement>& AttributionEngine::unitPlacement(const ProcessSample& sample) const {
    const auto found = units_.find(sample.key);
    if (found != units_.end()) return found->second;
    return units_.emplace(sample.key, sources_.processes->unitPlacement(sample.pid())).first->second;
}

std::optional<AttributionEngine::Ancestor> AttributionEngine::appAncestor(const ProcessSample& sample,
                                                                          const SamplesByPid& byPid) const {
    // The walk starts at the parent and stops at pid 1 or below, or after maxAncestors steps.
    int32_t pid = sample.ppid;
    std::shared_ptr<const DesktopAppIndex> desktop;  // read once, at the first ancestor with a path
    for (int examined = 0; examined < maxAncestors && pid >= 2; ++examined) {
        const auto it = byPid.find(pid);
        // A gap in the sample ends the walk: the chain beyond it is unknown.
        if (it == byPid.end()) return std::nullopt;
        const ProcessSample& ancestor = *it->second;
        if (ancestor.path) {
            if (auto info = apps_.infoForExecutable(*ancestor.path)) {
                return Ancestor{ancestor.pid(), ancestor.name, std::move(*info), std::nullopt};
            }
            // The desktop index is fetched lazily, at most once per walk.
            if (!desktop) desktop = installed_.desktopApps();
            if (const auto match = desktop->appForExecutable(*ancestor.path)) {
                return Ancestor{ancestor.pid(), ancestor.name, asBundle(*match->app), match->app->entryPath};
            }
        }
        pid = ancestor.ppid;
    }
    return std::nullopt;
}

std::vector<EnrichedProcess> AttributionEngine::deepEnrich(std::vector<EnrichedProcess> processes,
                                                           int64_t minimumMemory) {
    for (auto& process : processes) {
        const Kind kind = process.attribution.kind;
        if (kind != Kind::system && kind != Kind::unknown) continue;
        // A process with unknown memory counts as 0, so it is skipped unless minimumMemory is 0 or
        // less.
        if (process.memory().value_or(0) < minimumMemory) continue;
        const ProcKey& key = process.id();
        const double now = sources_.clock->now();
        // Example: a miss recorded at 1000 skips the process until 1000 + deepMissBackoffSeconds.
        if (auto miss = deepMiss_.find(key); miss != deepMiss_.end() && now < miss->second + deepMissBackoffSeconds) {
            continue;
        }
        auto found = deepResolve(process.sample);
        if (!found) {
            deepMiss_.insert_or_assign(key, now);
            // Only expired misses are removed, so the map can stay above the limit while all of
            // its entries are recent.
            if (deepMiss_.size() > deepMissLimit) {
                // An expired miss suppresses nothing any more, so it can go.
                std::erase_if(deepMiss_, [&](const auto& entry) { return now >= entry.second + deepMissBackoffSeconds; });
            }
            continue;
        }
        // The process takes a copy, and the cache keeps the moved original for later enrich calls.
        process.attribution = *found;
        deepCache_.insert_or_assign(key, std::move(*found));
    }
    return processes;
}

std::optional<Attribution> AttributionEngine::deepResolve(const ProcessSample& sample) {
    // Other users' open files cannot be read anyway.
    if (sample.uid != sources_.identity->effectiveUserID()) return std::nullopt;
    // At most maxOpenFiles paths are examined.
    const auto paths = sources_.processes->openFilePaths(sample.pid(), maxOpenFiles);
    if (paths.empty()) return std::nullopt;

    // All paths are checked for containers before any is checked for virtual disks, so a container
    // match wins even when a disk image is listed earlier.
    for (const auto& path : paths) {
        const auto containerID = containerBundleID(path);
        if (!containerID) continue;
        // A container whose identifier names no installed app does not count; the next path is
        // tried.
        const auto app = installed_.app(*containerID);
        if (!app) continue;
        return Attribution{Kind::app, app->bundleID.value_or(*containerID), app->name, app->path,
                           {T("Opened %@", path), T("This path belongs to %@'s container", *containerID)}};
    }
    for (const auto& path : paths) {
        if (!isVirtualDisk(path)) continue;
        // The result is still of kind unknown, so later deepEnrich calls examine this process
        // again.
        return Attribution{Kind::unknown, "vm:" + sample.name, sample.name + " " + T("(virtual machine)"),
                           std::nullopt, {T("Opened virtual disk %@", path)}};
    }
    return std::nullopt;
}

std::optional<std::string> AttributionEngine::containerBundleID(std::string_view path) {
    // Example: "~/Library/Group Containers/TEAM.com.x/Data" gives "TEAM.com.x". A marker followed
    // by nothing falls through to the next marker.
    for (const auto marker : containerMarkers) {
        const size_t at = path.find(marker);
        if (at == std::string_view::npos) continue;
        std::string_view rest = path.substr(at + marker.size());
        while (rest.starts_with('/')) rest.remove_prefix(1);
        if (rest.empty()) continue;
        return std::string(rest.substr(0, rest.find('/')));
    }
    return std::nullopt;
}

// Unlike enrich, this also clears the bundle cache, so every Info.plist is read again on next use.
void AttributionEngine::refresh() {
    launchd_.refresh(sources_.clock->uptimeNanoseconds());
    installed_.refreshDesktopApps(sources_.clock->uptimeNanoseconds());
    apps_.invalidate();
}

}  // namespace quarn
