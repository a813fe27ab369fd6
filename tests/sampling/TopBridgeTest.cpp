#include <gtest/gtest.h>

#include <future>

#include "kit/sampling/TopBridge.h"
#include "platform/fakes/FakeCommandRunner.h"

namespace quarn {
namespace {

constexpr uint64_t second = 1'000'000'000ull;
constexpr uint64_t start = 3600 * second;

TEST(TopParseMemoryTest, Figures) {
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"1610M", 1'688'207'360},
        {"940K+", 962'560},
        {"2G-", 2'147'483'648},
        {"0B", 0},
        {"1.5k", 1536},
        {"12.9B", 12},  // truncated toward zero
        {"512", 512},   // no unit letter: a plain byte count
        {"", std::nullopt},
        {"+", std::nullopt},
        {"abc", std::nullopt},
        {"M", std::nullopt},
        {"99999999999G", std::nullopt},  // beyond a 64-bit byte count
        {"nanM", std::nullopt},
    };
    for (const auto& [figure, bytes] : cases) EXPECT_EQ(TopBridge::parseMemory(figure), bytes) << figure;
}

TEST(TopParseTest, KeepsProcessLinesOnly) {
    const auto map = TopBridge::parse(
        "Processes: 512 total, 3 running\n"
        "PhysMem: 15G used (2G wired), 400M unused.\n"
        "PID    MEM    COMMAND\n"
        "0      1024M  kernel_task\n"
        "812    1610M  Safari Web Content\n"
        "813    0B     idle\n"
        "814    940K+  launchd\n"
        "814    2G-    launchd\n");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(812), 1'688'207'360);
    EXPECT_EQ(map.at(814), 2'147'483'648);
}

TEST(TopBridgeTest, CommandLine) {
    FakeCommandRunner runner([](const CommandRequest&) { return FakeCommandRunner::exited(0, "812 10M x\n"); });
    EXPECT_EQ(TopBridge::collect(runner, "/fake/top").at(812), 10 * 1024 * 1024);
    const CommandRequest request = runner.requests().front();
    EXPECT_EQ(request.program, "/fake/top");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-l", "1", "-stats", "pid,mem,command", "-o", "mem"}));
    EXPECT_EQ(request.timeoutSeconds, 30.0);
    EXPECT_FALSE(request.captureError);

    runner.setHandler([](const CommandRequest&) { return FakeCommandRunner::timedOut("812 10M x\n"); });
    EXPECT_TRUE(TopBridge::collect(runner, "/fake/top").empty());
}

// Linux top rejects the options: the run gives nothing and the map stays empty.
TEST(TopBridgeTest, LinuxTopGivesNothing) { EXPECT_TRUE(TopBridge::collect().empty()); }

TEST(TopBridgeTest, FirstFillWaitsLaterRefreshesRunInTheBackground) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    int runs = 0;
    FakeCommandRunner runner([&](const CommandRequest&) {
        if (++runs == 1) return FakeCommandRunner::exited(0, "812 10M old\n");
        opened.wait();  // the second run lasts until the test lets it finish
        return FakeCommandRunner::exited(0, "812 20M new\n");
    });
    TopBridge bridge(runner, "/fake/top");

    EXPECT_EQ(bridge.footprints(start)->at(812), 10 * 1024 * 1024);  // the caller waited for the first run
    EXPECT_EQ(bridge.footprints(start + 60 * second)->at(812), 10 * 1024 * 1024);
    EXPECT_EQ(runs, 1);

    // Six minutes on: the old figures at once, while the refresh still runs.
    EXPECT_EQ(bridge.footprints(start + 360 * second)->at(812), 10 * 1024 * 1024);
    EXPECT_EQ(bridge.footprints(start + 361 * second)->at(812), 10 * 1024 * 1024);
    gate.set_value();
    bridge.waitForRefresh();
    EXPECT_EQ(bridge.footprints(start + 362 * second)->at(812), 20 * 1024 * 1024);
    EXPECT_EQ(runs, 2);
}

TEST(TopBridgeTest, EmptyResultsNeverReplaceTheCache) {
    std::string output = "812 10M x\n";
    FakeCommandRunner runner([&](const CommandRequest&) { return FakeCommandRunner::exited(0, output); });
    TopBridge bridge(runner, "/fake/top");
    const auto first = bridge.footprints(start);
    output = "PID MEM COMMAND\n";
    bridge.footprints(start + 301 * second);
    bridge.waitForRefresh();
    EXPECT_EQ(bridge.footprints(start + 302 * second)->at(812), 10 * 1024 * 1024);
    EXPECT_EQ(first->size(), 1u);  // a map once handed out does not change
}

TEST(TopBridgeTest, ATopThatRejectsItsOptionsIsStartedLessAndLessOften) {
    // Linux's top refuses the options: it exits at once with a usage text.
    FakeCommandRunner runner(
        [](const CommandRequest&) { return FakeCommandRunner::exited(1, "", "top: unknown option 'l'\n"); });
    TopBridge bridge(runner, "/fake/top");
    std::vector<uint64_t> starts;
    for (uint64_t t = 0; t <= 7200; t += 2) {
        const auto before = runner.requests().size();
        EXPECT_TRUE(bridge.footprints(start + t * second)->empty());
        if (runner.requests().size() != before) starts.push_back(t);
    }
    // Waits of 300, 600, 1,200 and 2,400 s after each failed run, where
    // every 300 s would have made 25 runs in these two hours.
    EXPECT_EQ(starts, (std::vector<uint64_t>{0, 302, 904, 2106, 4508}));
}

TEST(TopBridgeTest, AnEmptyCacheIsFilledOnTheCallersThread) {
    int runs = 0;
    FakeCommandRunner runner([&](const CommandRequest&) {
        ++runs;
        return runs == 1 ? FakeCommandRunner::notStarted() : FakeCommandRunner::exited(0, "812 10M x\n");
    });
    TopBridge bridge(runner, "/fake/top");
    EXPECT_TRUE(bridge.footprints(start)->empty());
    EXPECT_TRUE(bridge.footprints(start + 200 * second)->empty());  // within the period: no run
    EXPECT_EQ(bridge.footprints(start + 301 * second)->size(), 1u);  // still empty, so no background
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace quarn
