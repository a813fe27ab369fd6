/*
 * Checks ProcessTree. roots() builds a forest from a pid-to-process map using each sample's parent
 * pid, and filtered() prunes that forest by a query. Trees are compared through describe(), which
 * writes each node as its pid followed by its children in parentheses, so every case reads as a
 * single string.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "app/present/hierarchy/ProcessTree.h"
#include "app/testlib/ProcessTreeText.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

// A compact process description for building snapshots; a memory of zero or less is passed on as
// absent.
struct Proc {
    int32_t pid;
    int32_t ppid;
    int64_t memory;
    std::string name = "proc";
    std::string owner = "Example";
};

std::unordered_map<int32_t, EnrichedProcess> snapshot(const std::vector<Proc>& procs) {
    std::unordered_map<int32_t, EnrichedProcess> byPid;
    for (const Proc& p : procs) {
        auto process = test::process(p.pid, p.name, p.memory > 0 ? std::optional<int64_t>(p.memory) : std::nullopt);
        process.sample.ppid = p.ppid;
        process.attribution.display = p.owner;
        byPid.emplace(p.pid, process);
    }
    return byPid;
}

using test::describe;

// Follows only the first child, which is enough for the single chain tested below.
int depth(const ProcNode& node) { return node.children.empty() ? 0 : 1 + depth(node.children.front()); }

TEST(ProcessTreeTest, BuildingTable) {
    struct Case {
        const char* name;
        std::vector<Proc> procs;
        std::string tree;
    };
    // pid 1 heads its own tree, and its children also appear as roots. Siblings and roots sort by
    // memory, largest first, with absent memory counted as zero. A process whose parent is
    // missing, or is itself, is a root. A cycle that no root reaches is entered at its lowest pid,
    // and the walk stops when 500 shows up a second time, now without children.
    const std::vector<Case> cases = {
        {"empty map", {}, ""},
        {"launchd and its children are roots, listed again under launchd",
         {{1, 0, 10}, {50, 1, 300}, {60, 1, 200}, {70, 50, 5}},
         "50(70) 60 1(50(70) 60)"},
        {"children and roots ordered by memory, largest first",
         {{100, 0, 1}, {101, 100, 10}, {102, 100, 30}, {103, 100, 20}, {200, 0, 50}},
         "200 100(102 103 101)"},
        {"absent memory counts as zero", {{100, 0, 0}, {101, 100, 0}, {102, 100, 5}}, "100(102 101)"},
        {"orphan whose parent exited is a root", {{100, 0, 10}, {300, 299, 20}, {301, 300, 1}}, "300(301) 100"},
        {"own parent is a root and not its own child", {{100, 100, 10}, {101, 100, 5}}, "100(101)"},
        {"cycle no root reaches still appears, from its lowest PID",
         {{1, 0, 100}, {500, 501, 10}, {501, 502, 20}, {502, 500, 30}, {600, 501, 1}},
         "1 500(502(501(500 600)))"},
        {"two-process cycle", {{40, 41, 1}, {41, 40, 2}}, "40(41(40))"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(ProcessTree::roots(snapshot(c.procs))), c.tree) << c.name;
    }
}

TEST(ProcessTreeTest, ChainStopsBelowDepthSixtyFour) {
    std::vector<Proc> chain{{1000, 0, 10}};
    // Seventy processes, each a child of the one before, hanging from root 1000.
    for (int32_t i = 1; i < 70; ++i) chain.push_back({1000 + i, 1000 + i - 1, 10});
    const auto roots = ProcessTree::roots(snapshot(chain));
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(depth(roots.front()), 64);  // the node at depth 64 has no children though 1065 is its child
    // Walking down to the deepest node shows that 1064, sixty-four levels below the root, is where
    // the tree is cut.
    const ProcNode* node = &roots.front();
    while (!node->children.empty()) node = &node->children.front();
    EXPECT_EQ(node->process.pid(), 1064);
}

TEST(ProcessTreeTest, FilterTable) {
    const auto roots = ProcessTree::roots(snapshot({
        {1, 0, 100, "launchd", "System"},
        {120, 1, 50, "Safari", "Safari"},
        {121, 120, 40, "WebContent", "Safari"},
        {122, 120, 30, "Networking", "Apple"},
        {340, 0, 20, "zsh", "Terminal"},
        {412, 340, 10, "my tool", "Terminal"},
    }));
    struct Case {
        const char* name;
        std::string query;
        std::string tree;
    };
    // A query matches, ignoring case, a process name, an owner display name or a run of digits
    // inside a pid. Each match keeps its ancestors, and a matching node keeps only its matching
    // children. So Networking (owner Apple) drops out for Safari, while 121 and 122 both stay for
    // 12.
    const std::vector<Case> cases = {
        {"empty query keeps the whole tree", "", describe(roots)},
        {"capitals match small letters; ancestors kept, other children dropped", "WEBCONT", "1(120(121)) 120(121)"},
        {"digits match PIDs in order, with their ancestors", "12", "1(120(121 122)) 120(121 122) 340(412)"},
        {"owner display name matches", "terminal", "340(412)"},
        {"a matching node keeps only matching children", "Safari", "1(120(121)) 120(121)"},
        {"a space is a query, not the full tree", " ", "340(412)"},
        {"nothing matches", "xyz", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(ProcessTree::filtered(roots, c.query)), c.tree) << c.name;
    }
}

}  // namespace
}  // namespace quarn
