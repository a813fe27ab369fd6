#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kit/inspect/DockerWatch.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// The app asks for a scheduled scan a little over every 30 s (its loop
// sleeps 2 s between samples).
constexpr double callEvery = 31;

// A Docker tool whose engine is up or down as the test says; every start
// of the tool is recorded by the runner.
struct Fixture {
    test::TempDir dir;
    std::atomic<bool> engine{false};
    FakeCommandRunner runner{[this](const CommandRequest&) {
        return engine.load() ? FakeCommandRunner::exited(0, "") : FakeCommandRunner::exited(1, "");
    }};
    FakeClock clock;
    std::unique_ptr<DockerWatch> watch;

    Fixture() {
        L10n::setLanguage(AppLanguage::english, false);
        test::writeScript(dir / "docker", "exit 0\n");
        watch = std::make_unique<DockerWatch>(runner, std::vector{dir / "docker"}, clock);
    }

    std::size_t starts() const { return runner.requests().size(); }

    // Scheduled scans every callEvery seconds, `calls` times; the number of
    // calls between one run and the next, for each run after the first.
    std::vector<int> gapsOver(int calls) {
        std::vector<int> gaps;
        int sinceRun = 0;
        for (int call = 0; call < calls; ++call) {
            const std::size_t before = starts();
            watch->scanIfDue();
            ++sinceRun;
            if (starts() != before) {
                EXPECT_EQ(starts() - before, 2u) << "a scan starts the tool twice";
                if (call > 0) gaps.push_back(sinceRun);
                sinceRun = 0;
            }
            clock.advance(callEvery);
        }
        return gaps;
    }
};

TEST(DockerWatchTest, WithoutAnEngineTheWaitDoublesUpToSixteenPeriods) {
    Fixture f;
    // 1, 2, 4, 8 and then 16 periods: a run every 8 minutes instead of every 30 s.
    EXPECT_EQ(f.gapsOver(120), (std::vector<int>{1, 2, 4, 8, 16, 16, 16, 16, 16, 16}));
    EXPECT_EQ(f.watch->failures(), 11u);
}

TEST(DockerWatchTest, WhileItWaitsTheLastSummaryIsTheAnswer) {
    Fixture f;
    f.watch->scanIfDue();
    f.clock.advance(callEvery);
    f.watch->scanIfDue();  // second failure: the next wait is two periods
    f.clock.advance(callEvery);
    const std::size_t before = f.starts();
    const DockerSummary skipped = f.watch->scanIfDue();
    EXPECT_EQ(f.starts(), before);
    EXPECT_FALSE(skipped.available);
    EXPECT_EQ(skipped.error, "Docker is not running, or this user cannot reach its engine");
}

TEST(DockerWatchTest, AnEngineThatAnswersBringsThePeriodBack) {
    struct Case {
        const char* name;
        bool askedFor;  // the engine is seen by a scan someone asked for, not a scheduled one
    };
    for (const Case c : {Case{"scheduled scan", false}, Case{"scan asked for", true}}) {
        Fixture f;
        f.gapsOver(40);  // well into the back-off
        ASSERT_GE(f.watch->failures(), 5u) << c.name;

        f.engine = true;
        if (c.askedFor) {
            const std::size_t before = f.starts();
            EXPECT_TRUE(f.watch->scan().available) << c.name;
            EXPECT_EQ(f.starts() - before, 2u) << c.name << ": a scan asked for runs at once";
            f.clock.advance(callEvery);
        } else {
            // The next due run finds the engine; from then on every call runs.
            while (f.watch->failures() > 0) {
                f.watch->scanIfDue();
                f.clock.advance(callEvery);
            }
        }
        EXPECT_EQ(f.watch->failures(), 0u) << c.name;
        EXPECT_EQ(f.gapsOver(6), (std::vector<int>{1, 1, 1, 1, 1})) << c.name;
    }
}

TEST(DockerWatchTest, AScanAskedForRunsEvenWhileTheScheduleWaits) {
    Fixture f;
    f.gapsOver(20);  // no engine: the schedule waits several periods now
    const std::size_t before = f.starts();
    EXPECT_FALSE(f.watch->scan().available);
    EXPECT_EQ(f.starts() - before, 2u);
    // The failed run counts: the schedule waits on from it.
    f.clock.advance(callEvery);
    f.watch->scanIfDue();
    EXPECT_EQ(f.starts() - before, 2u);
}

}  // namespace
}  // namespace quarn
