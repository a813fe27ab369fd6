// A chart's line stops where the collector recorded nothing: a gap longer
// than a few of its usual steps is left empty, never bridged.
#include <gtest/gtest.h>

#include "app/present/common/ChartGaps.h"

namespace quarn {
namespace {

std::vector<ChartPoint> at(const std::vector<double>& xs) {
    std::vector<ChartPoint> out;
    for (const double x : xs) out.push_back({x, 10});
    return out;
}

TEST(ChartGapsTest, BreaksAfterAGapOfSeveralSteps) {
    struct Case {
        const char* name;
        std::vector<double> xs;
        std::vector<std::size_t> breaks;
    };
    const std::vector<Case> cases = {
        {"no points", {}, {}},
        {"one point", {100}, {}},
        {"two points far apart: nothing to measure a step by", {0, 86'400}, {}},
        {"every minute", {0, 60, 120, 180, 240}, {}},
        {"a tick late and one missed", {0, 60, 150, 270, 330}, {}},
        {"four steps exactly is no gap", {0, 60, 120, 360, 420}, {}},
        {"a 20-hour night in a day of minutes", {0, 60, 120, 72'120, 72'180, 72'240}, {3}},
        {"two gaps", {0, 60, 120, 180, 10'000, 10'060, 10'120, 50'000, 50'060}, {4, 7}},
        {"hourly buckets with a missing day", {0, 3600, 7200, 10'800, 97'200, 100'800}, {4}},
        {"a point alone between two gaps", {0, 60, 120, 5'000, 9'000, 9'060, 9'120}, {3, 4}},
        {"repeated times do not shrink the step", {0, 0, 60, 60, 120, 120, 180, 500}, {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(ChartGaps::breaks(at(c.xs)), c.breaks) << c.name;
}

TEST(ChartGapsTest, RunsAndAreaOutlineFollowTheBreaks) {
    const auto points = at({0, 60, 120, 72'120, 72'180});
    const auto runs = ChartGaps::runs(points, {3});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], at({0, 60, 120}));
    EXPECT_EQ(runs[1], at({72'120, 72'180}));
    EXPECT_EQ(ChartGaps::runs(points, {}), std::vector<std::vector<ChartPoint>>{points});
    EXPECT_EQ(ChartGaps::runs(points, {0, 3, 3, 99}).size(), 2u);  // nothing out of range or repeated
    EXPECT_TRUE(ChartGaps::runs({}, {}).empty());

    // The fill drops to the floor at both ends of the gap and stays there.
    const std::vector<ChartPoint> outline = {{0, 10},       {60, 10},      {120, 10}, {120, 0},
                                             {72'120, 0},   {72'120, 10},  {72'180, 10}};
    EXPECT_EQ(ChartGaps::areaOutline(points, {3}), outline);
    EXPECT_EQ(ChartGaps::areaOutline(points, {}), points);
}

}  // namespace
}  // namespace quarn
