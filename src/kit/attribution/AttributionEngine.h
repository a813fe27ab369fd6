// Decides who owns each sampled process: an app bundle, a launchd job, the
// system, or an unknown program of a regular user. enrich() uses cheap facts
// only (executable path, parent chain, launchd tables, cached bundle
// descriptions); deepEnrich() looks at the open files of large processes the
// first pass left to the system or to nobody.
//
// Not safe for concurrent use: each sampling owner keeps its own engine and
// calls it from one executor at a time. The indexes guard their own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "BuildConfig.h"
#include "kit/attribution/AppBundleIndex.h"
#include "kit/attribution/InstalledAppIndex.h"
#include "kit/attribution/LaunchdIndex.h"
#include "kit/model/EnrichedProcess.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "platform/Identity.h"
#include "platform/ProcessSource.h"
#include "platform/PropertyList.h"
#include "platform/SystemUsers.h"

namespace quarn {

class AttributionEngine {
public:
    // What the engine reads the machine through. Each member starts as the
    // real one; tests replace them.
    struct Sources {
        Folders folders = Folders::current();
        const PlistReader* plists = &PlistReader::system();
        const CommandRunner* runner = &CommandRunner::system();
        std::string launchctlPath = build::launchctlPath;
        const ProcessSource* processes = &ProcessSource::system();
        const Clock* clock = &Clock::system();
        const Identity* identity = &Identity::system();
        std::optional<SystemUsers> systemUsers;  // absent: the boundary of the machine under folders.root
    };

    // The result of the ancestor walk: the nearest ancestor whose executable
    // lies inside an app bundle or is an installed app's program.
    struct Ancestor {
        int32_t pid = 0;      // the ancestor's PID
        std::string name;     // its process name
        AppBundleInfo info;   // the bundle that holds its executable (for a desktop app: its entry, id and name)
        std::optional<std::string> desktopEntry;  // the desktop entry's file when the app is a desktop app
    };

    using SamplesByPid = std::unordered_map<int32_t, const ProcessSample*>;

    // The memory floor both sampling owners pass to deepEnrich.
    static constexpr int64_t deepMinimumMemory = 512ll * 1024 * 1024;
    static constexpr int maxAncestors = 12;             // parent chain examined by the walk
    static constexpr std::size_t deepCacheLimit = 1024;  // beyond this, enrich drops entries of gone processes
    static constexpr std::size_t deepMissLimit = 1024;   // beyond this, expired misses are dropped
    static constexpr double deepMissBackoffSeconds = 600;
    static constexpr std::size_t maxOpenFiles = 400;

    AttributionEngine();
    explicit AttributionEngine(Sources sources);
    AttributionEngine(const AttributionEngine&) = delete;
    AttributionEngine& operator=(const AttributionEngine&) = delete;

    AppBundleIndex& apps() { return apps_; }
    LaunchdIndex& launchd() { return launchd_; }
    const LaunchdIndex& launchd() const { return launchd_; }
    InstalledAppIndex& installed() { return installed_; }

    // One attributed process per sample, in input order. Refreshes stale
    // launchd tables and changed desktop entries first, even for an empty list.
    std::vector<EnrichedProcess> enrich(const std::vector<ProcessSample>& samples);
    // The same list with the owners found through open files replacing
    // `system` and `unknown` attributions of processes using at least
    // `minimumMemory` bytes.
    std::vector<EnrichedProcess> deepEnrich(std::vector<EnrichedProcess> processes, int64_t minimumMemory);

    // The first-pass owner of one process, given the whole sample by PID.
    Attribution resolve(const ProcessSample& sample, const SamplesByPid& byPid) const;
    std::optional<Ancestor> appAncestor(const ProcessSample& sample, const SamplesByPid& byPid) const;
    // The owner of one process found through its open files, if any.
    std::optional<Attribution> deepResolve(const ProcessSample& sample);
    // The identifier named after ".../Library/Group Containers/" or
    // ".../Library/Containers/" anywhere in `path`.
    static std::optional<std::string> containerBundleID(std::string_view path);

    // Reloads stale launchd tables and changed desktop entries, and forgets
    // every bundle description.
    void refresh();

    // How many process instances the deep pass remembers as misses.
    std::size_t deepMissCount() const { return deepMiss_.size(); }

private:
    std::optional<Attribution> launchdAttribution(const ProcessSample& sample) const;
    std::optional<Attribution> desktopAttribution(const ProcessSample& sample) const;
    // The systemd service the process runs in, as its job: a user's
    // service an agent, the system's a daemon.
    std::optional<Attribution> serviceAttribution(const ProcessSample& sample) const;
    // The unit a process instance runs in, read once per instance.
    const std::optional<UnitPlacement>& unitPlacement(const ProcessSample& sample) const;

    Sources sources_;
    SystemUsers systemUsers_;
    AppBundleIndex apps_;
    LaunchdIndex launchd_;
    InstalledAppIndex installed_;
    std::unordered_map<ProcKey, Attribution> deepCache_;  // owners found by the deep pass
    std::unordered_map<ProcKey, double> deepMiss_;        // wall-clock second of the last deep miss
    // The unit each process instance runs in; filled by the first pass as
    // it asks (resolve is const to its callers), trimmed by enrich.
    mutable std::unordered_map<ProcKey, std::optional<UnitPlacement>> units_;
};

}  // namespace quarn
