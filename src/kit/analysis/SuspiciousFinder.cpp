/*
 * Scans one sample for suspicious processes with six rules, each adding its findings to one
 * vector: unmanaged parentless processes, duplicated programs, idle dev processes, memory hogs,
 * zombies and a busy compositor. Every rule shares a Scan, which holds the processes, this
 * program's effective user ID and the current time. find runs the rules in a fixed order and then
 * sorts the findings by severity, then by memory, keeping rule order on ties. Each finding gets
 * its own copies of its processes, so one process can appear in several findings.
 */
#include "kit/analysis/SuspiciousFinder.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "kit/analysis/Compositor.h"
#include "kit/model/MetricSource.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

// Rule thresholds: ages in seconds, memory in bytes, CPU in percent of one core.
constexpr double unmanagedMinimumAge = 300;             // seconds
constexpr size_t duplicatesMinimumCount = 3;
constexpr size_t duplicatesMinimumParentless = 2;
constexpr int64_t duplicatesMinimumMemory = 67'108'864;  // 64 MiB
constexpr double idleMinimumAge = 43'200;               // 12 hours
constexpr double idleCPULimit = 2.0;                    // percent
constexpr int64_t hogMemory = 1'572'864'000;            // 1500 MiB
constexpr int64_t severeHogMemory = 3'221'225'472;      // 3 GiB
constexpr double busyCompositorCPU = 15.0;              // percent
constexpr size_t shownWorkingDirs = 3;
constexpr size_t shownArguments = 3;

// What every rule needs to know about the scan.
struct Scan {
    std::span<const EnrichedProcess> processes;
    uint32_t me = 0;  // effective user ID of this program
    double now = 0;   // Unix seconds

    // Only the unmanaged, duplicate and idle-dev rules are limited to the user's own processes;
    // hogs, zombies and the compositor cover every user.
    bool isOwn(const EnrichedProcess& process) const { return process.sample.uid == me; }
    // Age from startedAt to now; it is negative when the start lies after now.
    double age(const EnrichedProcess& process) const {
        return now - static_cast<double>(process.sample.startedAt());
    }
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Bundled XPC services and the system's own programs are never the user's
// leftovers; programs under /usr/ only when `usrIsSystem`.
bool isSystemPath(const std::optional<std::string>& path, bool usrIsSystem) {
    if (!path) return false;
    // E.g. a helper inside Foo.xpc/ always counts as system; /usr/bin programs count as system
    // only for the unmanaged rule, which passes usrIsSystem as true.
    return contains(*path, ".xpc/") || path->starts_with("/System/") || (usrIsSystem && path->starts_with("/usr/"));
}

// A PPID of 1 or below counts as parentless; the unmanaged rule reports such processes as "Parent
// exited".
bool isParentless(const EnrichedProcess& process) { return process.sample.ppid <= 1; }

std::string decimalID(std::string_view prefix, const EnrichedProcess& process) {
    // The ID pairs the PID with the start time, so a reused PID in a new process gets a new ID:
    // PID 412 started at second 5000 gives devserver-412-5000.
    return std::string(prefix) + std::to_string(process.pid()) + "-" + std::to_string(process.sample.startedAt());
}

// Further sentences of a detail follow after one blank.
void appendSentence(std::string& detail, const std::string& sentence) {
    detail += ' ';
    detail += sentence;
}

// Positions of the processes that pass `keep`, grouped by name, groups in
// the order of each name's first appearance.
template <typename Keep>
std::vector<std::vector<size_t>> groupByName(std::span<const EnrichedProcess> processes, Keep keep) {
    // The keys are views into the processes' names, which live in the span for the whole call.
    std::unordered_map<std::string_view, size_t> groupOfName;
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < processes.size(); ++i) {
        if (!keep(processes[i])) continue;
        auto [it, inserted] = groupOfName.try_emplace(processes[i].name(), groups.size());
        // A new name opens a group at the end, which keeps the groups in first-appearance order.
        if (inserted) groups.emplace_back();
        groups[it->second].push_back(i);
    }
    return groups;
}

std::vector<EnrichedProcess> pick(std::span<const EnrichedProcess> processes, const std::vector<size_t>& positions) {
    std::vector<EnrichedProcess> picked;
    picked.reserve(positions.size());
    for (size_t i : positions) picked.push_back(processes[i]);
    return picked;
}

int64_t memorySum(std::span<const EnrichedProcess> processes, const std::vector<size_t>& positions) {
    int64_t sum = 0;
    for (size_t i : positions) sum += processes[i].memory().value_or(0);
    return sum;
}

// "Parent exited. …": how many copies, how long the oldest runs, their memory.
std::string orphanDetail(size_t count, const std::string& running, const std::string& memory) {
    if (count == 1) return T("Parent exited. %d instance, running %@; %@ total.", count, running, memory);
    return T("Parent exited. %d instances, oldest running %@; %@ total.", count, running, memory);
}

void findUnmanaged(const Scan& scan, const LaunchdIndex& launchd, std::vector<Suspicion>& out) {
    const auto groups = groupByName(scan.processes, [&](const EnrichedProcess& process) {
        // The launchd question takes the index's lock, so it comes last.
        return isParentless(process) && scan.isOwn(process) && process.attribution.kind != Attribution::Kind::app &&
               scan.age(process) > unmanagedMinimumAge && !isSystemPath(process.sample.path, true) &&
               !launchd.label(process.pid());
    });
    for (const auto& group : groups) {
        const auto& name = scan.processes[group.front()].name();
        // The earliest start in the group gives the oldest copy's running time for the detail.
        int64_t earliest = scan.processes[group.front()].sample.startedAt();
        for (size_t i : group) earliest = std::min(earliest, scan.processes[i].sample.startedAt());
        // One finding per name, with the ID orphan-<name>, so the ID stays the same across scans
        // while that name keeps being found.
        out.push_back(Suspicion{
            "orphan-" + name, 1, T("Unmanaged"), T("%@ has no parent and no service managing it", name),
            orphanDetail(group.size(), Fmt::duration(scan.now - static_cast<double>(earliest)),
                         Fmt::bytes(memorySum(scan.processes, group))),
            pick(scan.processes, group)});
    }
}

// "%d of them come from %@." when most copies belong to one owner that is
// not simply the program itself; empty otherwise.
std::string commonOwnerSentence(std::span<const EnrichedProcess> processes, const std::vector<size_t>& members) {
    std::unordered_map<std::string_view, size_t> countOfOwner;
    std::string_view largest;
    size_t largestCount = 0;
    for (size_t i : members) {
        const std::string_view owner = processes[i].attribution.display;
        // Keeps the first owner to reach the highest count: owners A, B, B, A give B with 2,
        // because A's second copy only ties.
        const size_t count = ++countOfOwner[owner];
        if (count > largestCount) {
            largest = owner;
            largestCount = count;
        }
    }
    // No sentence when no owner has two copies, or when the leading owner's display name is just
    // the program's name.
    if (largestCount < 2 || largest == processes[members.front()].name()) return {};
    return T("%d of them come from %@.", largestCount, largest);
}

// "Working dirs: %@" with up to three distinct non-empty ones; empty when none.
std::string workingDirsSentence(std::span<const EnrichedProcess> processes, const std::vector<size_t>& members) {
    std::vector<std::string_view> dirs;
    for (size_t i : members) {
        const auto& cwd = processes[i].sample.cwd;
        // Skips absent, empty and already listed directories; the loop stops at the third distinct
        // one.
        if (!cwd || cwd->empty() || std::find(dirs.begin(), dirs.end(), *cwd) != dirs.end()) continue;
        dirs.push_back(*cwd);
        if (dirs.size() == shownWorkingDirs) break;
    }
    if (dirs.empty()) return {};
    std::string joined;
    for (const auto& dir : dirs) {
        if (!joined.empty()) joined += ", ";
        joined += dir;
    }
    return T("Working dirs: %@", joined);
}

void findDuplicates(const Scan& scan, std::vector<Suspicion>& out) {
    const auto groups = groupByName(scan.processes, [&](const EnrichedProcess& process) {
        // Unlike the unmanaged rule, /usr/ programs stay in here, because usrIsSystem is false.
        return scan.isOwn(process) && !isSystemPath(process.sample.path, false);
    });
    for (const auto& members : groups) {
        // E.g. three copies of 40 MiB each, two of them parentless, total 120 MiB, which passes
        // the 64 MiB floor and makes a finding; two copies never do.
        if (members.size() < duplicatesMinimumCount) continue;
        const auto parentless = std::count_if(members.begin(), members.end(), [&](size_t i) {
            const auto& process = scan.processes[i];
            // A process whose owner kind is unknown counts as parentless here too.
            return isParentless(process) || process.attribution.kind == Attribution::Kind::unknown;
        });
        const int64_t memory = memorySum(scan.processes, members);
        if (static_cast<size_t>(parentless) < duplicatesMinimumParentless || memory < duplicatesMinimumMemory) continue;

        const auto& name = scan.processes[members.front()].name();
        std::string detail = T("%d instances, %@ total.", members.size(), Fmt::bytes(memory));
        if (auto sentence = commonOwnerSentence(scan.processes, members); !sentence.empty()) {
            appendSentence(detail, sentence);
        }
        if (auto sentence = workingDirsSentence(scan.processes, members); !sentence.empty()) {
            appendSentence(detail, sentence);
        }
        out.push_back(Suspicion{"duplicate-" + name, 1, T("Duplicates"), T("%@ has %d instances", name, members.size()),
                                std::move(detail), pick(scan.processes, members)});
    }
}

// Names in the set, plus any name starting with python or node, such as python3.12 or nodemon.
bool isDevProcess(const std::string& name) {
    return SuspiciousFinder::devProcessNames().contains(name) || name.starts_with("python") ||
           name.starts_with("node");
}

void findIdleDevProcesses(const Scan& scan, const ProcessSource& source, std::vector<Suspicion>& out) {
    for (const auto& process : scan.processes) {
        const double age = scan.age(process);
        // The negated comparisons also skip an age or CPU figure that is NaN.
        if (!scan.isOwn(process) || !isDevProcess(process.name()) || !(age > idleMinimumAge) ||
            !(process.cpuPercent() < idleCPULimit)) {
            continue;
        }
        const std::string running = Fmt::duration(age);
        std::string detail = T("Running for %@, CPU %@.", running, Fmt::percent(process.cpuPercent()));
        auto cwd = process.sample.cwd;
        // The sample's working directory comes first; the source is asked only when the sample has
        // none.
        if (!cwd || cwd->empty()) cwd = source.workingDirectory(process.pid());
        if (cwd && !cwd->empty()) appendSentence(detail, T("Working directory: %@", *cwd));
        const auto arguments = source.arguments(process.pid());
        // Arguments are added only when there are at least two, and then at most the first three,
        // joined by spaces.
        if (arguments.size() >= 2) {
            std::string shown;
            for (size_t i = 0; i < std::min(arguments.size(), shownArguments); ++i) {
                if (i > 0) shown += ' ';
                shown += arguments[i];
            }
            // The arguments are the process's bytes; the text is UTF-8.
            appendSentence(detail, T("Arguments: %@", text::repairedUTF8(shown)));
        }
        out.push_back(Suspicion{decimalID("devserver-", process), 1, T("Idle dev process"),
                                T("%@ has been idle for %@", process.name(), running), std::move(detail), {process}});
    }
}

void findMemoryHogs(const Scan& scan, std::vector<Suspicion>& out) {
    for (const auto& process : scan.processes) {
        const auto memory = process.memory();
        // Processes with no memory figure or under 1500 MiB are skipped; 3 GiB and above gives
        // severity 2.
        if (!memory || *memory < hogMemory) continue;
        const auto& name = process.name();
        const auto& owner = process.attribution.display;
        const std::string bytes = Fmt::bytes(*memory);
        // The owner is named only when it differs from the program: owner Editor with process
        // helper gives "Editor's helper is using …".
        std::string title = owner == name ? T("%@ is using %@", name, bytes) : T("%@'s %@ is using %@", owner, name, bytes);
        out.push_back(Suspicion{
            decimalID("memory-", process), *memory >= severeHogMemory ? 2 : 1, T("Memory hog"), std::move(title),
            T("Started %@, running %@. Metric: %@.", Fmt::dateTime(process.sample.startedAt()),
              Fmt::duration(scan.age(process)), metric_source::label(process.sample.source)),
            {process}});
    }
}

void findZombies(const Scan& scan, std::vector<Suspicion>& out) {
    std::vector<EnrichedProcess> zombies;
    for (const auto& process : scan.processes) {
        // Zombies of every user go into one finding with the fixed ID "zombie".
        if (process.sample.state == 5) zombies.push_back(process);
    }
    if (zombies.empty()) return;
    const size_t count = zombies.size();
    out.push_back(Suspicion{"zombie", 1, T("Zombies"),
                            count == 1 ? T("%d zombie process", count) : T("%d zombie processes", count),
                            T("The parent has not reaped their exit status, which usually means the parent is stuck."),
                            std::move(zombies)});
}

// One finding at most: a desktop may run two compositor processes (a
// Wayland compositor and Xwayland), and the busiest one speaks for both.
void findBusyCompositor(const Scan& scan, std::vector<Suspicion>& out) {
    const EnrichedProcess* process = compositor::busiest(scan.processes);
    // Reported only above 15% CPU; the negated test also rejects NaN. The fixed ID keeps the
    // finding the same across scans, whichever compositor process is the busiest.
    if (process == nullptr || !(process->cpuPercent() > busyCompositorCPU)) return;
    out.push_back(Suspicion{"windowserver", 1, T("Compositor busy"),
                            T("The compositor is using %@ CPU", Fmt::percent(process->cpuPercent())),
                            T("Some app keeps forcing redraws (background tabs, floating panels, external displays, "
                              "remote-control tools)."),
                            {*process}});
}

}  // namespace

SuspiciousFinder::SuspiciousFinder(const AttributionEngine& engine, const ProcessSource& processes,
                                   const Identity& identity)
    : engine_(&engine), processes_(&processes), identity_(&identity) {}

const std::unordered_set<std::string_view>& SuspiciousFinder::devProcessNames() {
    // Built once on first use; variants such as python3.12 are caught by the prefix tests in
    // isDevProcess instead.
    static const std::unordered_set<std::string_view> names{
        "node",    "python",   "python3", "ruby",     "java",    "deno",    "bun",     "pnpm",
        "npm",     "yarn",     "vite",    "next",     "esbuild", "webpack", "tsx",     "uvicorn",
        "gunicorn", "cargo",   "go",      "dotnet",   "php",     "Jupyter", "jupyter-lab", "jupyter-notebook"};
    return names;
}

std::vector<Suspicion> SuspiciousFinder::find(std::span<const EnrichedProcess> processes, double now) const {
    const Scan scan{processes, identity_->effectiveUserID(), now};
    std::vector<Suspicion> found;
    // The unmanaged rule asks the engine's launchd index for each candidate, which reads the table
    // as it was last loaded.
    findUnmanaged(scan, engine_->launchd(), found);
    findDuplicates(scan, found);
    findIdleDevProcesses(scan, *processes_, found);
    findMemoryHogs(scan, found);
    findZombies(scan, found);
    findBusyCompositor(scan, found);

    std::vector<int64_t> memory;  // computed once per finding, not per comparison
    memory.reserve(found.size());
    for (const auto& suspicion : found) memory.push_back(suspicion.memory());
    std::vector<size_t> order(found.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Severity first, then memory, largest first, so any severity-2 hog comes before every
    // severity-1 finding; the stable sort keeps the rule order for equal keys.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (found[a].severity != found[b].severity) return found[a].severity > found[b].severity;
        return memory[a] > memory[b];
    });
    std::vector<Suspicion> sorted;
    sorted.reserve(found.size());
    // Moving the findings out of `found` in sorted order avoids copying each finding's processes.
    for (size_t i : order) sorted.push_back(std::move(found[i]));
    return sorted;
}

}  // namespace quarn
