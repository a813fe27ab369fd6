/*
 * Tests PSBridge, which runs a ps-style tool through a CommandRunner and keeps a map from PID to
 * resident bytes and CPU percent. PSBridge::parse is tested on its own. The other tests pass
 * uptimes in nanoseconds to values() and count the runner's requests, covering the run period, the
 * wait after boot, keeping the last good map when a run fails, and the growing wait when the tool
 * cannot start. The last test runs a real script through the system runner.
 */
#include <gtest/gtest.h>

#include "kit/sampling/PSBridge.h"
#include "platform/fakes/FakeCommandRunner.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// Uptimes passed to values() are in nanoseconds, so times are built as multiples of this.
constexpr uint64_t second = 1'000'000'000ull;
constexpr uint64_t start = 3600 * second;  // an hour of uptime

TEST(PSBridgeParseTest, Lines) {
    // Lines are PID, resident size in KiB and CPU percent. A line with too few fields or a
    // non-numeric field is dropped, as is a size whose byte count would overflow.
    const auto map = PSBridge::parse(
        "  812     20480   3.5\n"
        "\n"
        "  813 100\n"               // two fields
        "  abc 100 1.0\n"           // PID not a number
        "  814 1x 1.0\n"            // size not a number
        "  815 100 busy\n"          // CPU not a number
        "  816 9007199254740993 1.0\n"  // KiB beyond what bytes can hold
        "  817 4 0.0 extra fields\n"
        "  817 8 1.0\n");           // a later line wins
    ASSERT_EQ(map.size(), 2u);
    // 20480 KiB × 1024 = 20,971,520 bytes.
    EXPECT_EQ(map.at(812).rss, 20'971'520);
    EXPECT_DOUBLE_EQ(map.at(812).cpu, 3.5);
    // The second 817 line replaces the first, giving 8 KiB × 1024 = 8192 bytes.
    EXPECT_EQ(map.at(817).rss, 8192);
    EXPECT_DOUBLE_EQ(map.at(817).cpu, 1.0);
}

TEST(PSBridgeTest, RunsOnlyOnItsPeriod) {
    FakeCommandRunner runner([](const CommandRequest&) { return FakeCommandRunner::exited(0, "812 20480 3.5\n"); });
    PSBridge bridge(runner, "/fake/ps");
    // The first call at an hour of uptime runs the tool at once.
    EXPECT_EQ(bridge.values(start).size(), 1u);
    // Asking again 19 s after a run starts nothing new, but asking at 21 s does.
    bridge.values(start + 19 * second);
    EXPECT_EQ(runner.requests().size(), 1u);
    bridge.values(start + 21 * second);  // 21 s after the first run
    EXPECT_EQ(runner.requests().size(), 2u);

    const CommandRequest request = runner.requests().front();
    EXPECT_EQ(request.program, "/fake/ps");
    EXPECT_EQ(request.arguments, (std::vector<std::string>{"-axo", "pid=,rss=,%cpu="}));
    // These check the exact request the bridge builds: the program path it was given, the ps
    // options, a 30 s timeout, and stdout only, with stderr neither captured nor merged.
    EXPECT_EQ(request.timeoutSeconds, 30.0);
    EXPECT_FALSE(request.captureError);
    EXPECT_FALSE(request.mergeOutput);
}

TEST(PSBridgeTest, EarlyAfterBootTheFirstRunWaitsForThePeriod) {
    FakeCommandRunner runner([](const CommandRequest&) { return FakeCommandRunner::exited(0, "812 20480 3.5\n"); });
    PSBridge bridge(runner, "/fake/ps");
    // Before the uptime passes the period, values() returns an empty map without running anything.
    // At 20 s it still waits, and at 21 s it runs once.
    EXPECT_TRUE(bridge.values(5 * second).empty());
    EXPECT_TRUE(bridge.values(20 * second).empty());
    EXPECT_EQ(bridge.values(21 * second).size(), 1u);
    EXPECT_EQ(runner.requests().size(), 1u);
}

TEST(PSBridgeTest, FailedRunsKeepTheEarlierMap) {
    // A timed-out run or output that is not UTF-8 counts as failed even though it holds a parsable
    // line.
    const std::vector<std::pair<std::string, CommandResult>> failures = {
        {"no parsable line", FakeCommandRunner::exited(0, "PID RSS %CPU\n")},
        {"empty output", FakeCommandRunner::exited(1, "")},
        {"not started", FakeCommandRunner::notStarted()},
        {"timed out", FakeCommandRunner::timedOut("999 1 1.0\n")},
        {"not UTF-8", FakeCommandRunner::exited(0, "999 1 1.0\n\xFF\n")},
    };
    for (const auto& [name, failure] : failures) {
        CommandResult next = FakeCommandRunner::exited(0, "812 20480 3.5\n");
        FakeCommandRunner runner([&](const CommandRequest&) { return next; });
        PSBridge bridge(runner, "/fake/ps");
        bridge.values(start);
        next = failure;
        // The second run happens, but the map from the first run is kept.
        const auto& map = bridge.values(start + 21 * second);
        EXPECT_EQ(runner.requests().size(), 2u) << name;
        ASSERT_EQ(map.size(), 1u) << name;
        EXPECT_EQ(map.at(812).rss, 20'971'520) << name;
        // The period counts from the failed attempt.
        next = FakeCommandRunner::exited(0, "900 1 1.0\n");
        // At 40 s, only 19 s after the failed attempt at 21 s, no run starts.
        bridge.values(start + 40 * second);
        EXPECT_EQ(runner.requests().size(), 2u) << name;
    }
}

// The uptimes, in seconds after `begin`, at which a reader asked every 2 s
// for `seconds` starts its tool.
template <typename Ask>
std::vector<uint64_t> startTimes(const FakeCommandRunner& runner, uint64_t begin, uint64_t seconds, Ask ask) {
    std::vector<uint64_t> starts;
    for (uint64_t t = 0; t <= seconds; t += 2) {
        const auto before = runner.requests().size();
        ask(begin + t * second);
        if (runner.requests().size() != before) starts.push_back(t);
    }
    return starts;
}

TEST(PSBridgeTest, AToolThatCannotStartIsStartedLessAndLessOften) {
    CommandResult answer = FakeCommandRunner::notStarted();
    FakeCommandRunner runner([&](const CommandRequest&) { return answer; });
    PSBridge bridge(runner, "/fake/ps");
    // Waits of 20, 40, 80, 160 and then 320 s (16 periods) after each failed start.
    const std::vector<uint64_t> expected{0, 22, 64, 146, 308, 630, 952, 1274, 1596, 1918, 2240, 2562, 2884, 3206, 3528};
    EXPECT_EQ(startTimes(runner, start, 3600, [&](uint64_t now) { bridge.values(now); }), expected);

    // Once the tool answers, it runs on its period again.
    answer = FakeCommandRunner::exited(0, "812 20480 3.5\n");
    // The tool now answers, and polling resumes at 3602 s so the clock keeps moving forward.
    const auto again = startTimes(runner, start + 3602 * second, 400, [&](uint64_t now) { bridge.values(now); });
    ASSERT_GE(again.size(), 3u);
    // The gap between the second and third starts is after the tool has answered, so it reflects
    // the normal period: the first 2-s poll past 20 s, which is 22.
    EXPECT_EQ(again[2] - again[1], 22u);
}

TEST(PSBridgeTest, ReadsARealProgramAndIgnoresItsErrors) {
    test::TempDir dir;
    // The script exits with 2 unless it gets exactly these two arguments. It writes noise to
    // stderr, which the bridge does not capture, and prints two parsable lines.
    test::writeScript(dir / "ps",
                      "[ \"$1\" = -axo ] && [ \"$2\" = pid=,rss=,%cpu= ] || exit 2\n"
                      "echo 'warning: noise' >&2\n"
                      "printf '    1  1024  0.5\\n  812 20480 12.0\\n'\n");
    PSBridge bridge(CommandRunner::system(), (dir / "ps").string());
    const auto& map = bridge.values(start);
    ASSERT_EQ(map.size(), 2u);
    // 1024 KiB × 1024 = 1,048,576 bytes.
    EXPECT_EQ(map.at(1).rss, 1024 * 1024);
    EXPECT_DOUBLE_EQ(map.at(812).cpu, 12.0);
}

}  // namespace
}  // namespace quarn
