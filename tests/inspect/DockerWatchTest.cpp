#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

#include "kit/inspect/DockerWatch.h"
#include "kit/text/L10n.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// The app asks for a scheduled scan when more than 30 s have passed on its
// clock (its loop sleeps 2 s between samples); the scan runs a little later
// on a pool thread, so the intervals between scans wander either side of
// 30 s. The scheduled scans come at these intervals, in turn.
constexpr double intervals[] = {30.4, 29.6, 31.8, 29.9, 30.1, 32.0, 29.8};
constexpr double longestInterval = 32.0;

// A Docker tool whose engine is up or down as the test says; every start
// of the tool is recorded by the runner. With `checked`, the watch first
// asks whether an engine's socket takes a connection (`socket`); without,
// it cannot tell (an engine over TCP) and runs the tool.
struct Fixture {
    test::TempDir dir;
    std::atomic<bool> engine{false};
    std::atomic<bool> socket{false};
    std::atomic<int> checks{0};
    FakeCommandRunner runner{[this](const CommandRequest&) {
        return engine.load() ? FakeCommandRunner::exited(0, "") : FakeCommandRunner::exited(1, "");
    }};
    FakeClock clock;  // the test's own: the watch keeps no time
    std::size_t calls = 0;
    std::unique_ptr<DockerWatch> watch;

    explicit Fixture(bool checked = false) {
        L10n::setLanguage(AppLanguage::english, false);
        test::writeScript(dir / "docker", "exit 0\n");
        DockerWatch::EngineCheck check;
        if (checked) {
            check = [this] {
                ++checks;
                return socket.load();
            };
        }
        watch = std::make_unique<DockerWatch>(runner, std::vector{dir / "docker"}, check);
    }

    std::size_t starts() const { return runner.requests().size(); }

    // The time until the next scheduled scan passes.
    void waitForNextCall() { clock.advance(intervals[calls++ % std::size(intervals)]); }

    // Scheduled scans at the intervals, `count` times; the number of calls
    // between one run and the next, for each run after the first.
    std::vector<int> gapsOver(int count) {
        std::vector<int> gaps;
        int sinceRun = 0;
        for (int call = 0; call < count; ++call) {
            const std::size_t before = starts();
            watch->scanIfDue();
            ++sinceRun;
            if (starts() != before) {
                EXPECT_EQ(starts() - before, 2u) << "a scan starts the tool twice";
                if (call > 0) gaps.push_back(sinceRun);
                sinceRun = 0;
            }
            waitForNextCall();
        }
        return gaps;
    }
};

TEST(DockerWatchTest, WithoutAnEngineTheWaitDoublesUpToThreePeriods) {
    Fixture f;
    // 1, 2 and then 3 periods: a run every 90 s instead of every 30 s.
    EXPECT_EQ(f.gapsOver(40), (std::vector<int>{1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}));
    EXPECT_EQ(f.watch->failures(), 15u);
}

// The watch keeps the caller's pace, however unevenly its scans come:
// while the engine answers, every scheduled scan runs the tool (an interval
// a little under 30 s is not skipped); while it does not, the back-off is
// counted in scans, not in the watch's own time.
TEST(DockerWatchTest, TheCallersPaceIsKeptHoweverUnevenTheIntervals) {
    ASSERT_LT(*std::min_element(std::begin(intervals), std::end(intervals)), 30.0);
    Fixture up;
    up.engine = true;
    EXPECT_EQ(up.gapsOver(30), std::vector<int>(29, 1));
    EXPECT_EQ(up.watch->failures(), 0u);

    Fixture down;
    EXPECT_EQ(down.gapsOver(13), (std::vector<int>{1, 2, 3, 3, 3}));
}

// At start-up the app asks for a scan and its first scheduled scan follows
// at once: the tool runs once, and the schedule goes on from there.
TEST(DockerWatchTest, TheFirstScheduledScanAnswersWithTheStartUpScan) {
    Fixture f;
    f.engine = true;
    EXPECT_TRUE(f.watch->scan().available);
    EXPECT_EQ(f.starts(), 2u);
    EXPECT_TRUE(f.watch->scanIfDue().available);
    EXPECT_EQ(f.starts(), 2u);
    f.waitForNextCall();
    f.watch->scanIfDue();
    EXPECT_EQ(f.starts(), 4u);
}

// The usual machine with the Docker command and no engine: an hour of
// scheduled scans and a scan asked for start nothing, each period costs one
// check, and the card reads as after a run that reached no engine.
TEST(DockerWatchTest, WithoutAnEngineSocketNothingIsStarted) {
    Fixture unchecked;
    const DockerSummary afterARun = unchecked.watch->scan();
    ASSERT_EQ(unchecked.starts(), 2u);

    Fixture f(true);
    f.gapsOver(120);
    EXPECT_EQ(f.starts(), 0u);
    EXPECT_EQ(f.checks, 120);
    const DockerSummary asked = f.watch->scan();
    EXPECT_EQ(f.starts(), 0u);
    EXPECT_EQ(asked.available, afterARun.available);
    EXPECT_EQ(asked.error, afterARun.error);
    EXPECT_EQ(asked.error, "Docker is not running, or this user cannot reach its engine");
    EXPECT_EQ(f.watch->scanIfDue().error, afterARun.error);

    // Without the Docker command the card says so, as before, and no
    // engine is looked for: such a machine pays no check a period.
    FakeCommandRunner runner;
    int probes = 0;
    DockerWatch missing(runner, {f.dir / "no-docker"}, [&probes] {
        ++probes;
        return true;
    });
    EXPECT_EQ(missing.scanIfDue().error, "Docker CLI not found");
    EXPECT_EQ(missing.scanIfDue().error, "Docker CLI not found");
    EXPECT_EQ(missing.scan().error, "Docker CLI not found");
    EXPECT_EQ(probes, 0);
    EXPECT_TRUE(runner.requests().empty());
}

// An engine that starts later is found within two minutes: at the next
// check where its socket shows, and within the longest wait where the
// engine is one the check cannot see. Every start time within a period
// and a half of the schedule is tried, long into the back-off.
TEST(DockerWatchTest, AnEngineThatStartsLaterIsFoundWithinTwoMinutes) {
    struct Case {
        const char* what;
        bool checked;
        double longest;  // seconds from the engine's start to its summary
    };
    for (const Case c :
         {Case{"its socket shows", true, longestInterval}, Case{"an engine the check cannot see", false, 120}}) {
        for (int offset = 0; offset < 45; offset += 3) {
            Fixture f(c.checked);
            f.gapsOver(40);  // an engine that has been down for 20 minutes
            f.clock.advance(offset);
            f.engine = true;
            f.socket = true;
            const double started = f.clock.now();
            double found = -1;
            for (int call = 0; call < 10 && found < 0; ++call) {
                if (f.watch->scanIfDue().available) found = f.clock.now();
                else f.waitForNextCall();
            }
            ASSERT_GE(found, 0) << c.what << " +" << offset;
            EXPECT_LE(found - started, c.longest) << c.what << " +" << offset;
        }
    }
}

TEST(DockerWatchTest, WhileItWaitsTheLastSummaryIsTheAnswer) {
    Fixture f;
    f.watch->scanIfDue();
    f.waitForNextCall();
    f.watch->scanIfDue();  // second failure: the next wait is two scans
    f.waitForNextCall();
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
        bool checked;   // the watch checks for a socket first
    };
    for (const Case c : {Case{"scheduled scan", false, false}, Case{"scan asked for", true, false},
                         Case{"scheduled scan, socket checked", false, true}}) {
        Fixture f(c.checked);
        f.socket = true;  // a socket that takes connections while the engine fails
        f.gapsOver(40);   // well into the back-off
        ASSERT_GE(f.watch->failures(), 5u) << c.name;

        f.engine = true;
        if (c.askedFor) {
            const std::size_t before = f.starts();
            EXPECT_TRUE(f.watch->scan().available) << c.name;
            EXPECT_EQ(f.starts() - before, 2u) << c.name << ": a scan asked for runs at once";
            f.waitForNextCall();
        } else {
            // The next due run finds the engine; from then on every call runs.
            while (f.watch->failures() > 0) {
                f.watch->scanIfDue();
                f.waitForNextCall();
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
    f.waitForNextCall();
    f.watch->scanIfDue();
    EXPECT_EQ(f.starts() - before, 2u);
}

}  // namespace
}  // namespace quarn
