// A ps that never ends must not stop the ticks: the sampler's run of it has
// a time-out, after which the child is ended and the tick goes on without
// its figures. The real runner starts a real hanging program; only the
// time-out is shortened so the test takes a second, not minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "collector/CollectorRig.h"

namespace quarn {
namespace {

class ShortTimeoutRunner final : public CommandRunner {
public:
    CommandResult run(const CommandRequest& request) const override {
        CommandRequest shortened = request;
        {
            std::lock_guard lock(mutex_);
            asked.push_back(request);
        }
        if (shortened.timeoutSeconds) shortened.timeoutSeconds = std::min(*shortened.timeoutSeconds, 0.3);
        CommandResult result = CommandRunner::system().run(shortened);
        std::lock_guard lock(mutex_);
        results.push_back(result);
        return result;
    }

    mutable std::vector<CommandRequest> asked;
    mutable std::vector<CommandResult> results;

private:
    mutable std::mutex mutex_;
};

TEST(HangingToolTest, APSThatHangsIsEndedAndTheTicksGoOn) {
    test::CollectorRig rig;
    ShortTimeoutRunner runner;
    const auto ps = rig.tmp / "ps";
    test::writeScript(ps, "exec sleep 600\n");
    // Processes whose usage cannot be read, whose figures would come from ps.
    for (const int32_t pid : {100, 101, 102}) rig.processes.table.update(pid, [](FakeProcess& p) { p.usage.reset(); });

    Collector::Environment environment = rig.environment();
    environment.runner = &runner;
    environment.psProgram = ps.string();
    // 60 s between ticks: more than ps's refresh period, so every tick runs it again.
    Collector collector(rig.options, environment);
    rig.processes.onRead = [&](int call) {
        if (call == 3) collector.stop();
    };
    collector.run();

    EXPECT_EQ(rig.count("SELECT count(*) FROM machine"), 3);
    std::vector<CommandResult> psRuns;
    for (std::size_t i = 0; i < runner.asked.size(); ++i) {
        if (runner.asked[i].program == ps.string()) psRuns.push_back(runner.results[i]);
    }
    // The warm-up and ticks 2 and 3 ran ps (tick 1 came within ps's refresh
    // period of the warm-up), each asking for the sampler's 30 s limit.
    ASSERT_EQ(psRuns.size(), 3u);
    for (std::size_t i = 0; i < runner.asked.size(); ++i) {
        if (runner.asked[i].program != ps.string()) continue;
        EXPECT_EQ(runner.asked[i].timeoutSeconds, 30.0);
    }
    for (const auto& result : psRuns) {
        EXPECT_TRUE(result.started);
        EXPECT_TRUE(result.timedOut);
    }
    EXPECT_EQ(rig.meta("samples_last"), "0");
}

}  // namespace
}  // namespace quarn
