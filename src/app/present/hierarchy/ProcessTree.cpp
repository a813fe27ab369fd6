/*
 * Builds a forest of processes from a pid-keyed map by parent PID, orders siblings with
 * ProcessTree::before and filters the forest by a search text. roots files each process under its
 * ppid and builds subtrees from the processes isRoot picks. One Builder records every PID it
 * visits; roots then uses that record to find parent cycles that no root reached, and hangs each
 * from its lowest PID. filtered keeps a node when it or any descendant matches the query.
 */
#include "app/present/hierarchy/ProcessTree.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_set>

#include "app/present/common/TextSearch.h"

namespace quarn {

namespace {

using ByPid = std::unordered_map<int32_t, EnrichedProcess>;
using Children = std::unordered_map<int32_t, std::vector<const EnrichedProcess*>>;

bool beforeByPointer(const EnrichedProcess* a, const EnrichedProcess* b) { return ProcessTree::before(*a, *b); }

struct Builder {
    const Children& children;
    std::unordered_set<int32_t> reached;

    ProcNode build(const EnrichedProcess& process, int depth, std::vector<int32_t>& path) {
        ProcNode node{process, {}};
        const int32_t pid = process.pid();
        reached.insert(pid);
        // Past maxDepth, or for a PID already on the current path, the node keeps no children,
        // which ends recursion through a cycle; the PID still counts as reached.
        if (depth > ProcessTree::maxDepth || std::find(path.begin(), path.end(), pid) != path.end()) return node;
        const auto found = children.find(pid);
        if (found == children.end()) return node;
        std::vector<const EnrichedProcess*> kids;
        for (const EnrichedProcess* child : found->second) {
            // A process listed as its own parent is not made its own child.
            if (child->pid() != pid) kids.push_back(child);
        }
        std::stable_sort(kids.begin(), kids.end(), beforeByPointer);
        // path holds the ancestors of the nodes being built: pushed before the children and popped
        // after.
        path.push_back(pid);
        node.children.reserve(kids.size());
        for (const EnrichedProcess* child : kids) node.children.push_back(build(*child, depth + 1, path));
        path.pop_back();
        return node;
    }
};

// The lowest PID of the parent cycle that `pid`'s chain of parents runs
// into, or none when the chain ends at a root.
std::optional<int32_t> cycleOf(int32_t pid, const ByPid& byPid) {
    std::vector<int32_t> chain;
    int32_t current = pid;
    while (true) {
        const auto found = byPid.find(current);
        // The chain ends with no cycle at a missing parent or at a root.
        if (found == byPid.end() || ProcessTree::isRoot(found->second, byPid)) return std::nullopt;
        const auto seen = std::find(chain.begin(), chain.end(), current);
        // A repeated PID closes a cycle, which is the chain from its first visit on; with parents
        // 5→9→7→9 the chain is 5, 9, 7 and the result is min(9, 7) = 7.
        if (seen != chain.end()) return *std::min_element(seen, chain.end());
        chain.push_back(current);
        current = found->second.sample.ppid;
    }
}

using text_search::containsIgnoringCase;

std::optional<ProcNode> prune(const ProcNode& node, const QString& query, const std::string& plain) {
    std::vector<ProcNode> kept;
    for (const ProcNode& child : node.children) {
        // Children are pruned first, so a parent is kept when any descendant survives.
        if (auto survivor = prune(child, query, plain)) kept.push_back(std::move(*survivor));
    }
    const EnrichedProcess& process = node.process;
    // The PID matches by substring of its decimal text, so "12" matches PID 3120; names are
    // matched without regard to case.
    const bool matches = containsIgnoringCase(process.sample.name, query) ||
                         std::to_string(process.pid()).find(plain) != std::string::npos ||
                         containsIgnoringCase(process.attribution.display, query);
    // A node that does not match survives only as an ancestor of matches.
    if (!matches && kept.empty()) return std::nullopt;
    return ProcNode{process, std::move(kept)};
}

}  // namespace

bool ProcessTree::before(const EnrichedProcess& a, const EnrichedProcess& b) {
    const int64_t ma = orderMemory(a);
    const int64_t mb = orderMemory(b);
    // Larger memory comes first, and equal memory falls back to the lower PID.
    if (ma != mb) return ma > mb;
    return a.pid() < b.pid();
}

std::vector<ProcNode> ProcessTree::roots(const ByPid& byPid) {
    if (byPid.empty()) return {};
    std::vector<const EnrichedProcess*> all;
    all.reserve(byPid.size());
    for (const auto& [pid, process] : byPid) all.push_back(&process);
    // Iteration order of the map is unspecified; sorting by PID makes the children lists and the
    // cycle scan come out the same on every run.
    std::sort(all.begin(), all.end(), [](const auto* a, const auto* b) { return a->pid() < b->pid(); });

    Children children;
    std::vector<const EnrichedProcess*> rootProcesses;
    for (const EnrichedProcess* process : all) {
        children[process->sample.ppid].push_back(process);
        if (isRoot(*process, byPid)) rootProcesses.push_back(process);
    }
    std::stable_sort(rootProcesses.begin(), rootProcesses.end(), beforeByPointer);

    // A single builder is shared, so reached covers every root's subtree before the cycle check.
    Builder builder{children, {}};
    std::vector<ProcNode> nodes;
    nodes.reserve(rootProcesses.size());
    std::vector<int32_t> path;
    for (const EnrichedProcess* process : rootProcesses) nodes.push_back(builder.build(*process, 0, path));

    // A cycle of parents that no root reaches would otherwise vanish from
    // the tree; each such cycle hangs from its lowest PID instead.
    std::set<int32_t> cycleRoots;
    for (const EnrichedProcess* process : all) {
        // Only processes no root reached are checked for a cycle.
        if (builder.reached.contains(process->pid())) continue;
        if (const auto cycle = cycleOf(process->pid(), byPid)) cycleRoots.insert(*cycle);
    }
    if (cycleRoots.empty()) return nodes;
    // The cycle roots are built in ascending PID order, then all top-level nodes are re-sorted
    // together by before.
    for (const int32_t pid : cycleRoots) nodes.push_back(builder.build(byPid.at(pid), 0, path));
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const ProcNode& a, const ProcNode& b) { return ProcessTree::before(a.process, b.process); });
    return nodes;
}

std::vector<ProcNode> ProcessTree::filtered(const std::vector<ProcNode>& roots, const std::string& query) {
    // An empty query returns the tree unchanged.
    if (query.empty()) return roots;
    const QString needle = QString::fromStdString(query);
    std::vector<ProcNode> kept;
    for (const ProcNode& root : roots) {
        if (auto survivor = prune(root, needle, query)) kept.push_back(std::move(*survivor));
    }
    return kept;
}

}  // namespace quarn
