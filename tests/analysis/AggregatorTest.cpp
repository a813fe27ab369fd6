/*
 * Tests for Aggregator::groups, which turns one sample of EnrichedProcess values into AppGroup
 * values with summed figures, and for AppGroup::cpuDisplay. Each test builds processes with
 * ProcessBuilder or systemProcess, runs them through groups, and checks group ids, their order,
 * each group's member order and its totals. The expectations encode rules the aggregator must
 * keep: system processes below 300 MiB share one pooled group, groups and members are ordered
 * largest first with ties kept in input order, and owner details come from the last member in
 * input.
 */
#include <gtest/gtest.h>

#include "analysis/Fixtures.h"
#include "kit/analysis/Aggregator.h"

namespace quarn {
namespace {

using test::GiB;
using test::MiB;
using test::ProcessBuilder;
using Kind = Attribution::Kind;

// Collects group ids in output order, so a single comparison checks both which groups exist and
// how they are sorted.
std::vector<std::string> idsOf(const std::vector<AppGroup>& groups) {
    std::vector<std::string> ids;
    for (const auto& group : groups) ids.push_back(group.id);
    return ids;
}

// Builds a system-owned process with one evidence line naming it and a bundle path; the pool tests
// expect that bundle path to be dropped from both the group and the member.
EnrichedProcess systemProcess(int32_t pid, std::string name, std::optional<int64_t> footprint,
                              std::optional<int64_t> rss = std::nullopt) {
    return ProcessBuilder(pid, name)
        .owner(Kind::system, "system", "System", {"Signed by the system: " + name})
        .bundle("/System/Library/Whatever.bundle")
        .footprint(footprint)
        .rss(rss);
}

struct PoolCase {
    const char* name;
    std::optional<int64_t> footprint;
    std::optional<int64_t> rss;
    // True when the process is expected in the shared "system:system:other" group rather than one
    // of its own.
    bool pooled;
};

class SystemPoolTest : public testing::TestWithParam<PoolCase> {};

TEST_P(SystemPoolTest, SmallSystemProcessesShareOneGroup) {
    const auto& c = GetParam();
    const std::vector<EnrichedProcess> sample{systemProcess(88, "WindowServer", c.footprint, c.rss)};
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 1u);
    const auto& group = groups[0];
    const auto& member = group.processes.at(0).attribution;
    EXPECT_EQ(group.kind, Kind::system);
    EXPECT_FALSE(group.bundlePath.has_value());
    EXPECT_FALSE(member.bundlePath.has_value());
    // A pooled member has its evidence replaced by a single generic line, and its groupKey must
    // still match the pooled id.
    if (c.pooled) {
        EXPECT_EQ(group.id, "system:system:other");
        EXPECT_EQ(group.name, "System (other)");
        EXPECT_EQ(member.evidence, std::vector<std::string>{"System process; details are not readable"});
    } else {
        EXPECT_EQ(group.id, "system:system:WindowServer");
        EXPECT_EQ(group.name, "WindowServer");
        EXPECT_EQ(member.evidence, std::vector<std::string>{"Signed by the system: WindowServer"});
    }
    EXPECT_EQ(member.groupKey(), group.id);
}

// The cases pin the threshold at 300 MiB: exactly 300 MiB keeps its own group and one byte less is
// pooled. Footprint decides when present, so 100 MiB footprint pools even with 400 MiB resident;
// resident size is used only without a footprint, and with neither figure the process is pooled.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemPoolTest,
    testing::Values(PoolCase{"small", 200 * MiB, std::nullopt, true},
                    PoolCase{"large", 310 * MiB, std::nullopt, false},
                    PoolCase{"exactlyThreshold", 300 * MiB, std::nullopt, false},
                    PoolCase{"oneByteBelow", 300 * MiB - 1, std::nullopt, true},
                    PoolCase{"noMemoryFigure", std::nullopt, std::nullopt, true},
                    PoolCase{"largeResidentSizeOnly", std::nullopt, 400 * MiB, false},
                    PoolCase{"footprintDecidesOverResidentSize", 100 * MiB, 400 * MiB, true}),
    [](const testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

TEST(AggregatorTest, SystemProcessesPoolAndSplitWhileOtherKindsKeepTheirKeys) {
    const std::vector<EnrichedProcess> sample{
        systemProcess(1, "kernel_task", 1 * GiB),
        systemProcess(2, "syslogd", 20 * MiB),
        systemProcess(3, "WindowServer", 310 * MiB),
        systemProcess(4, "notifyd", 10 * MiB),
        ProcessBuilder(5, "mystery").owner(Kind::unknown, "mystery", "mystery").footprint(5 * MiB),
        ProcessBuilder(6, "mystery").owner(Kind::unknown, "mystery", "mystery").footprint(5 * MiB),
    };
    const auto groups = Aggregator::groups(sample);
    // Expected order by memory: 1 GiB, 310 MiB, the pool at 20 + 10 = 30 MiB, then the two unknown
    // members at 5 + 5 = 10 MiB.
    EXPECT_EQ(idsOf(groups), (std::vector<std::string>{"system:system:kernel_task", "system:system:WindowServer",
                                                       "system:system:other", "unknown:mystery"}));
    EXPECT_EQ(test::pidsOf(groups[2].processes), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(groups[2].memory(), 30 * MiB);
    EXPECT_EQ(groups[3].processCount(), 2);
}

// Pids 10 and 12 give footprint 100 + 30 = 130 MiB; pid 11 has no footprint, so its 50 MiB
// resident size goes to rssFallback, while pid 10's 300 MiB resident size is not counted because
// it has a footprint. Memory is 130 + 50 = 180 MiB.
TEST(AggregatorTest, SumsOverMixedMetricSources) {
    const std::vector<EnrichedProcess> sample{
        ProcessBuilder(10, "Editor").footprint(100 * MiB).rss(300 * MiB).cpu(10).energy(1.5).started(1000),
        ProcessBuilder(11, "Editor").rss(50 * MiB).source(MetricSource::psRSS).cpu(2).energy(0.25).started(900),
        ProcessBuilder(12, "Editor").footprint(30 * MiB).source(MetricSource::top).cpu(3).started(1200),
        ProcessBuilder(13, "Editor").noMemory().cpu(1).started(1100),
    };
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 1u);
    const auto& group = groups[0];
    EXPECT_EQ(group.id, "app:com.example.Editor");
    EXPECT_EQ(group.footprint, 130 * MiB);
    EXPECT_EQ(group.rssFallback, 50 * MiB);
    EXPECT_EQ(group.memory(), 180 * MiB);
    EXPECT_TRUE(group.hasExactMemory());
    EXPECT_TRUE(group.isMemoryApproximate());
    EXPECT_DOUBLE_EQ(group.cpuPrecise, 10);
    // The estimated sum is 2 + 3 + 1 = 6; only pid 10, with the default source, counts as precise.
    EXPECT_DOUBLE_EQ(group.cpuEstimated, 6);  // ps, top and unreadable members are estimates
    EXPECT_DOUBLE_EQ(group.energyWatts(), 1.75);
    EXPECT_EQ(group.oldestStart, 900);
    EXPECT_EQ(group.newestStart, 1200);
    EXPECT_EQ(group.processCount(), 4);
    EXPECT_EQ(test::pidsOf(group.processes), (std::vector<int32_t>{10, 11, 12, 13}));
    // Uptime counts from the oldest start: 1900.5 - 900 = 1000.5, and a time before that start
    // gives 0 rather than a negative value.
    EXPECT_DOUBLE_EQ(group.uptime(1900.5), 1000.5);
    EXPECT_DOUBLE_EQ(group.uptime(100), 0);
}

// A group is approximate as soon as any member relies on resident size, and exact only when some
// member has a footprint.
TEST(AggregatorTest, ExactAndApproximateMemoryFlags) {
    const std::vector<EnrichedProcess> sample{
        ProcessBuilder(1, "OnlyFootprint").footprint(10 * MiB),
        ProcessBuilder(2, "OnlyResident").rss(10 * MiB).source(MetricSource::psRSS),
    };
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].hasExactMemory());
    EXPECT_FALSE(groups[0].isMemoryApproximate());
    EXPECT_FALSE(groups[1].hasExactMemory());
    EXPECT_TRUE(groups[1].isMemoryApproximate());
}

TEST(AggregatorTest, GroupsLargestFirstAndEqualOnesInOrderOfFirstAppearance) {
    std::vector<EnrichedProcess> sample;
    // Ten owners of equal memory, met in an order no hash or name order gives.
    const std::vector<std::string> names{"kilo", "alpha", "zulu", "echo", "bravo",
                                         "yankee", "delta", "xray", "charlie", "mike"};
    int32_t pid = 100;
    for (const auto& name : names) sample.push_back(ProcessBuilder(pid++, name).footprint(8 * MiB));
    sample.push_back(ProcessBuilder(pid++, "big").footprint(1 * GiB));
    // A zero footprint leaves alpha at 8 MiB, tied with the others, so alpha must stay where its
    // first member appeared.
    sample.push_back(ProcessBuilder(pid++, "alpha").footprint(0));  // a second alpha member adds nothing
    const auto groups = Aggregator::groups(sample);
    std::vector<std::string> expected{"app:com.example.big"};
    for (const auto& name : names) expected.push_back("app:com.example." + name);
    EXPECT_EQ(idsOf(groups), expected);
}

TEST(AggregatorTest, MembersLargestFirstAndEqualOnesInInputOrder) {
    const std::vector<EnrichedProcess> sample{
        ProcessBuilder(1, "Helper").footprint(5 * MiB),  ProcessBuilder(2, "Helper").noMemory(),
        ProcessBuilder(3, "Helper").rss(9 * MiB),        ProcessBuilder(4, "Helper").footprint(5 * MiB),
        ProcessBuilder(5, "Helper").footprint(7 * MiB),
    };
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 1u);
    // Order by memory: pid 3 (9 MiB resident), 5 (7), 1 and 4 (5 each, in input order), and pid 2
    // with no memory last.
    EXPECT_EQ(test::pidsOf(groups[0].processes), (std::vector<int32_t>{3, 5, 1, 4, 2}));
}

TEST(AggregatorTest, OwnerDetailsComeFromTheLastMemberInInput) {
    const std::vector<EnrichedProcess> sample{
        ProcessBuilder(1, "a").owner(Kind::app, "com.example.browser", "Browser").bundle("/Applications/Old.app")
            .footprint(900 * MiB),
        ProcessBuilder(2, "b").owner(Kind::app, "com.example.browser", "Browser Helper").footprint(1 * MiB),
    };
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 1u);
    // The smaller, later member supplies the name, and the bundle path is absent because that
    // member has none.
    EXPECT_EQ(groups[0].name, "Browser Helper");
    EXPECT_FALSE(groups[0].bundlePath.has_value());
    EXPECT_EQ(groups[0].kind, Kind::app);
}

TEST(AggregatorTest, AllEvidenceListsEachLineOnceInMemberOrder) {
    const std::vector<EnrichedProcess> sample{
        ProcessBuilder(1, "h").owner(Kind::app, "com.example.app", "App", {"Inside bundle", "Helper"})
            .footprint(10 * MiB),
        ProcessBuilder(2, "h").owner(Kind::app, "com.example.app", "App", {"Main", "Inside bundle"})
            .footprint(30 * MiB),
        ProcessBuilder(3, "h").owner(Kind::app, "com.example.app", "App", {"Helper", "Renderer"})
            .footprint(20 * MiB),
    };
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 1u);
    // Members sort to pids 2, 3, 1 (30, 20, 10 MiB); walking them gives Main, Inside bundle,
    // Helper, Renderer, and the repeats from pid 1 are dropped.
    EXPECT_EQ(groups[0].allEvidence(),
              (std::vector<std::string>{"Main", "Inside bundle", "Helper", "Renderer"}));
}

TEST(AggregatorTest, EmptySampleGivesNoGroups) { EXPECT_TRUE(Aggregator::groups({}).empty()); }

TEST(AggregatorTest, ProcessNamesWithFormatSpecifiersStayVerbatim) {
    // 500 MiB keeps it above the pool threshold, so the name itself shows up in both the id and
    // the group name.
    const std::vector<EnrichedProcess> sample{systemProcess(7, "%@%n%d%%", 500 * MiB)};
    const auto groups = Aggregator::groups(sample);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "system:system:%@%n%d%%");
    EXPECT_EQ(groups[0].name, "%@%n%d%%");
}

struct CpuCase {
    const char* name;
    double precise;
    double estimated;
    int members;
    const char* expected;
};

class CpuDisplayTest : public testing::TestWithParam<CpuCase> {};

TEST_P(CpuDisplayTest, Text) {
    const auto& c = GetParam();
    AppGroup group;
    group.cpuPrecise = c.precise;
    group.cpuEstimated = c.estimated;
    // Only the number of members matters here; cpuDisplay reads the two sums set above.
    for (int i = 0; i < c.members; ++i) group.processes.push_back(ProcessBuilder(i + 1));
    EXPECT_EQ(group.cpuDisplay(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CpuDisplayTest,
    testing::Values(CpuCase{"preciseOnly", 12.34, 0, 2, "12.3%"},
                    CpuCase{"preciseAndEstimated", 12.34, 1.0, 2, "~13.3%"},
                    CpuCase{"preciseWithNegativeEstimate", 5, -1, 1, "5.0%"},
                    CpuCase{"oneEstimatedProcess", 0, 4.0, 1, "~4.0%"},
                    CpuCase{"severalEstimatedProcesses", 0, 4.0, 2, "\u2014"},
                    CpuCase{"nothing", 0, 0, 1, "\u2014"},
                    CpuCase{"negativeFigures", -1, -2, 1, "\u2014"}),
    [](const testing::TestParamInfo<CpuCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn
