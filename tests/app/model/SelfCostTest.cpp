// The app's and the collector's own CPU figures: a window of up to 600 s,
// a figure only once it spans 120 s, one collector PID throughout, and no
// figure from a counter that went back.
#include "ModelTestSupport.h"
#include "app/model/HistoryState.h"

namespace quarn::test {
namespace {

struct Reading {
    double at;                       // seconds since the first reading
    std::optional<double> appCPU;    // the app's CPU time, seconds; absent: unreadable
    std::optional<int32_t> agentPid; // the collector's PID; absent: not running
    double agentCPU = 0;             // the collector's CPU time, seconds
};

struct SelfCostCase {
    const char* name;
    std::vector<Reading> readings;
    std::optional<double> appPercent;    // after the last reading
    std::optional<double> agentPercent;  // after the last reading
};

class SelfCostTest : public ModelTest, public ::testing::WithParamInterface<SelfCostCase> {};

ProcessSampler::RUsage usage(double cpuSeconds, int64_t footprint) {
    ProcessSampler::RUsage u;
    u.userTime = static_cast<uint64_t>(cpuSeconds * 0.75e9);
    u.systemTime = static_cast<uint64_t>(cpuSeconds * 1e9) - u.userTime;
    u.footprint = footprint;
    return u;
}

TEST_P(SelfCostTest, MeasuresOverTheKeptWindow) {
    create();
    double elapsed = 0;
    for (const Reading& reading : GetParam().readings) {
        fakes.clock->advance(reading.at - elapsed);
        elapsed = reading.at;
        fakes.usage->clear();
        if (reading.appCPU) (*fakes.usage)[fakes.ownPid] = usage(*reading.appCPU, 50 << 20);
        fakes.collector->currentStatus.pid = reading.agentPid;
        if (reading.agentPid) (*fakes.usage)[*reading.agentPid] = usage(reading.agentCPU, 20 << 20);
        model->history().refreshHistory();
        fakes.settle();
    }
    ASSERT_TRUE(model->history().selfUsage());
    const HistoryState::SelfUsage& self = *model->history().selfUsage();
    const Reading& last = GetParam().readings.back();

    ASSERT_EQ(self.appCPU.has_value(), GetParam().appPercent.has_value());
    if (self.appCPU) {
        EXPECT_NEAR(*self.appCPU, *GetParam().appPercent, 1e-6);
    }
    ASSERT_EQ(self.agentCPU.has_value(), GetParam().agentPercent.has_value());
    if (self.agentCPU) {
        EXPECT_NEAR(*self.agentCPU, *GetParam().agentPercent, 1e-6);
    }
    EXPECT_EQ(self.appFootprint.has_value(), last.appCPU.has_value());
    EXPECT_EQ(self.agentPid, last.agentPid);
    EXPECT_EQ(self.agentFootprint, last.agentPid ? std::optional<uint64_t>(20 << 20) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfCostTest,
    ::testing::Values(
        SelfCostCase{"firstReadingHasNoFigure", {{0, 1.0, 777, 5}}, std::nullopt, std::nullopt},
        SelfCostCase{"windowShorterThan120s", {{0, 0.0, 777, 0}, {119, 11.9, 777, 1}}, std::nullopt, std::nullopt},
        SelfCostCase{"windowOf120s", {{0, 0.0, 777, 0}, {120, 12.0, 777, 1.2}}, 10.0, 1.0},
        SelfCostCase{"readingsOlderThan600sDropped",
                     {{0, 0.0, 777, 0}, {300, 30.0, 777, 3}, {601, 30.0 + 301 * 0.2, 777, 3 + 301 * 0.05}},
                     20.0,
                     5.0},
        SelfCostCase{"collectorUnderANewPid", {{0, 0.0, 777, 0}, {200, 20.0, 778, 1}}, 10.0, std::nullopt},
        SelfCostCase{"newPidOnceTheOldOnesLeftTheWindow",
                     {{0, 0.0, 777, 0}, {200, 20.0, 778, 0}, {450, 45.0, 778, 2.5}, {700, 70.0, 778, 5}},
                     10.0,
                     1.0},
        SelfCostCase{"counterWentBack", {{0, 0.0, 777, 50}, {200, 20.0, 777, 10}}, 10.0, std::nullopt},
        SelfCostCase{"collectorNotRunning", {{0, 0.0, 777, 0}, {200, 20.0, std::nullopt, 0}}, 10.0, std::nullopt},
        SelfCostCase{"appUnreadable", {{0, 0.0, 777, 0}, {200, std::nullopt, 777, 2}}, std::nullopt, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The app's helper processes (its icon worker) are the app's cost: a
// running one's CPU time and footprint are added to the app's, an ended
// one's CPU time stays in the figure, and a new one's starts afresh.
TEST_F(ModelTest, SelfCostCountsTheAppsHelpers) {
    create();
    (*fakes.usage)[fakes.ownPid] = usage(10, 50 << 20);
    (*fakes.usage)[901] = usage(2, 8 << 20);
    fakes.helpers->running = {901};
    model->history().refreshHistory();
    fakes.settle();
    ASSERT_TRUE(model->history().selfUsage());
    EXPECT_EQ(model->history().selfUsage()->appFootprint, std::optional<uint64_t>(58 << 20));

    // The worker ended after 5 s of CPU time; another runs, 1 s so far.
    fakes.clock->advance(200);
    (*fakes.usage)[fakes.ownPid] = usage(20, 50 << 20);
    fakes.usage->erase(901);
    (*fakes.usage)[902] = usage(1, 6 << 20);
    fakes.helpers->endedCpuNanoseconds = 5'000'000'000;
    fakes.helpers->running = {902};
    model->history().refreshHistory();
    fakes.settle();
    const auto& self = *model->history().selfUsage();
    EXPECT_EQ(self.appFootprint, std::optional<uint64_t>(56 << 20));
    ASSERT_TRUE(self.appCPU);
    EXPECT_NEAR(*self.appCPU, (26.0 - 12.0) / 200 * 100, 1e-6);
}

// The intervals are monotonic: a wall clock set back by an hour changes nothing.
TEST_F(ModelTest, SelfCostIgnoresWallClockSteps) {
    create();
    (*fakes.usage)[fakes.ownPid] = usage(0, 1);
    model->history().refreshHistory();
    fakes.settle();
    fakes.clock->advance(150);
    fakes.clock->setWall(fakes.clock->now() - 3600);
    (*fakes.usage)[fakes.ownPid] = usage(15, 1);
    model->history().refreshHistory();
    fakes.settle();
    ASSERT_TRUE(model->history().selfUsage() && model->history().selfUsage()->appCPU);
    EXPECT_NEAR(*model->history().selfUsage()->appCPU, 10.0, 1e-6);
}

}  // namespace
}  // namespace quarn::test
