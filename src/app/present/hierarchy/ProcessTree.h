// The process tree of the hierarchy page: every process of a live sample
// under its parent, built afresh from the PID map, and the same tree pruned
// by a search text.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct ProcNode {
    EnrichedProcess process;        // the process of this node
    std::vector<ProcNode> children;  // its child nodes, largest memory first

    const ProcKey& key() const { return process.sample.key; }
};

class ProcessTree {
public:
    // Nodes deeper than this get no children, so a runaway chain stays bounded.
    static constexpr int maxDepth = 63;

    // The order of every level: largest memory (orderMemory) first, equal
    // memories by PID, so that siblings keep their places from one sample
    // to the next.
    static int64_t orderMemory(const EnrichedProcess& process) { return process.memory().value_or(0); }
    static bool before(const EnrichedProcess& a, const EnrichedProcess& b);
    // A root: its parent PID is 0 or 1, its own PID, or not a key of `byPid`.
    template <typename ByPid>
    static bool isRoot(const EnrichedProcess& process, const ByPid& byPid) {
        const int32_t ppid = process.sample.ppid;
        return ppid < 2 || ppid == process.pid() || !byPid.contains(ppid);
    }

    // Roots: processes whose parent PID is 0 or 1, is their own PID, or is
    // not in the map; then, for parent cycles that none of those reaches
    // (a snapshot taken while processes were re-parented), the lowest PID of
    // each cycle. Every level is ordered by memory, largest first; equal
    // memories by PID.
    static std::vector<ProcNode> roots(const std::unordered_map<int32_t, EnrichedProcess>& byPid);

    // The roots pruned by `query` (not trimmed; empty keeps all): a node stays
    // when its name or owner contains the query ignoring case, its PID in
    // decimal contains it, or a descendant stays; it keeps only the children
    // that stay.
    static std::vector<ProcNode> filtered(const std::vector<ProcNode>& roots, const std::string& query);
};

}  // namespace quarn
