/*
 * Tests ForkFamilies, which groups a process table into families of forks and reports each row's
 * family size. The sizes helper turns rows into members, calls group once, then reads familySize
 * by row index. The table test covers how rows are judged to belong together: same executable
 * name, parent links, memory, missing parents and loops. The second test checks a long chain and
 * that a later group call starts over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/sampling/ForkFamilies.h"

namespace quarn {
namespace {

// Each row has a full executable name and the short name a process can rename. holdsMemory
// defaults to true, so only rows that set false opt out.
struct Row {
    int32_t pid;
    int32_t ppid;
    const char* name;
    const char* shortName;
    bool holdsMemory = true;
};

// The family size of every row, rows given in PID order.
std::vector<std::size_t> sizes(const std::vector<Row>& rows) {
    std::vector<ForkFamilies::Member> members;
    for (const Row& row : rows) members.push_back({row.pid, row.ppid, row.name, row.shortName, row.holdsMemory});
    ForkFamilies families;
    families.group(members);
    std::vector<std::size_t> result;
    // familySize is indexed by position in the members vector, which here is row order, not by
    // PID.
    for (std::size_t index = 0; index < rows.size(); ++index) result.push_back(families.familySize(index));
    return result;
}

TEST(ForkFamiliesTest, Table) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::size_t> sizes;
    };
    // Example, "forks below their parent". Row 10 (bash) stands alone, so it reports 1. Rows 20,
    // 21 and 22 share the name python3.11, and 21 and 22 have 20 as parent, so each of the three
    // reports 3. In "members without memory", row 21 is left out of the count, yet it still
    // reports its family's size of 2.
    const Case cases[] = {
        {"a program alone", {{10, 1, "bash", "bash"}, {20, 10, "python3.11", "python3"}}, {1, 1}},
        {"forks below their parent",
         {{10, 1, "bash", "bash"}, {20, 10, "python3.11", "python3"}, {21, 20, "python3.11", "python3"},
          {22, 20, "python3.11", "python3"}},
         {1, 3, 3, 3}},
        {"forks of forks", {{20, 1, "worker", "worker"}, {21, 20, "worker", "worker"}, {30, 21, "worker", "worker"}},
         {3, 3, 3}},
        {"a child that ran another program is not a fork",
         {{20, 1, "bash", "bash"}, {21, 20, "sleep", "sleep"}, {22, 20, "bash", "bash"}},
         {2, 1, 2}},
        {"a fork that renamed itself keeps its executable's name",
         {{20, 1, "chrome", "chrome"}, {21, 20, "chrome", "ThreadPoolForeg"}}, {2, 2}},
        {"another user's forks go by the short name alone",
         {{20, 1, "apache2", "apache2"}, {21, 20, "apache2", "apache2"}}, {2, 2}},
        {"workers left by their parent share with each other",
         {{10, 1, "systemd", "systemd"}, {31, 1, "python3.11", "python3"}, {32, 1, "python3.11", "python3"},
          {33, 1, "node", "node"}},
         {1, 2, 2, 1}},
        {"the same program under two parents: two families",
         {{10, 1, "bash", "bash"}, {11, 1, "zsh", "zsh"}, {20, 10, "python3.11", "python3"},
          {21, 11, "python3.11", "python3"}},
         {1, 1, 1, 1}},
        {"members without memory count for nobody",
         {{20, 1, "worker", "worker"}, {21, 20, "worker", "worker", false}, {22, 20, "worker", "worker"}},
         {2, 2, 2}},
        {"a parent missing from the table ends the chain",
         {{21, 20, "worker", "worker"}, {22, 20, "worker", "worker"}, {40, 99, "worker", "worker"}},
         {2, 2, 1}},
        {"a loop from a reused PID ends where it closes",
         {{20, 21, "worker", "worker"}, {21, 20, "worker", "worker"}}, {2, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sizes(c.rows), c.sizes) << c.name;
    }
}

// 7,000 forks in one line of descent: grouping stays linear, and the same
// object groups again from nothing on the next pass.
TEST(ForkFamiliesTest, LongChainsAndRegrouping) {
    std::vector<ForkFamilies::Member> members;
    // Each PID's parent is the PID before it, and the first one's parent, 99, is not in the table,
    // so this forms a single chain of 7,000.
    for (int32_t pid = 100; pid < 7'100; ++pid) members.push_back({pid, pid - 1, "worker", "worker", true});
    ForkFamilies families;
    families.group(members);
    EXPECT_EQ(families.familySize(0), 7'000u);
    EXPECT_EQ(families.familySize(6'999), 7'000u);

    // After shrinking to two rows and renaming the second, group must drop every link from the
    // last pass. Each row then stands alone with size 1.
    members.resize(2);
    members[1].name = "other";
    members[1].shortName = "other";
    families.group(members);
    EXPECT_EQ(families.familySize(0), 1u);
    EXPECT_EQ(families.familySize(1), 1u);
}

}  // namespace
}  // namespace quarn
