#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/BootTime.h"
#include "platform/linux/ProcParsers.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

// A /proc/stat reader that answers each read with the next text (absent: unreadable).
struct ScriptedReads {
    std::vector<std::optional<std::string>> answers;
    std::size_t reads = 0;
    proc::BootTime::Reader reader() {
        return [this]() -> std::optional<std::string> {
            const std::size_t at = std::min(reads++, answers.size() - 1);
            return answers[at];
        };
    }
};

std::string procStat(int64_t btime) { return "cpu  1 2 3 4\nintr 5\nbtime " + std::to_string(btime) + "\nprocesses 9\n"; }

TEST(BootTimeTest, TheFirstBootTimeReadIsKeptForTheProgramsLife) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::vector<std::optional<int64_t>> seconds;  // answer of each call
        std::size_t reads;                             // reads of /proc/stat made by then
    };
    const Case cases[] = {
        {"a later read after a clock step", {procStat(1000), procStat(1001)}, {1000, 1000, 1000}, 1},
        {"unreadable at first", {std::nullopt, procStat(1001), procStat(1002)}, {std::nullopt, 1001, 1001}, 2},
        {"no btime line at first", {"cpu  1 2 3 4\n", procStat(5)}, {std::nullopt, 5}, 2},
    };
    for (const auto& c : cases) {
        ScriptedReads script{c.answers};
        proc::BootTime bootTime(script.reader());
        for (std::size_t i = 0; i < c.seconds.size(); ++i) {
            EXPECT_EQ(bootTime.seconds(), c.seconds[i]) << c.name << ", call " << i;
        }
        EXPECT_EQ(script.reads, c.reads) << c.name;
    }
}

TEST(BootTimeTest, EveryProgramGivesAProcessTheSameStartSecond) {
    // The agent before and after a restart and the app each read the
    // kernel's whole-second btime and count whole ticks from it, so however
    // far into its second each reads, a process gets one start second.
    const std::string kernel = test::fixture("proc/stat");
    const auto agentBoot = proc::BootTime([&] { return std::optional(kernel); }).seconds();
    proc::BootTime appBootTime([&] { return std::optional(kernel); });
    const auto appBoot = appBootTime.seconds();
    ASSERT_TRUE(agentBoot && appBoot);
    EXPECT_EQ(*agentBoot, *appBoot);

    struct Case {
        uint64_t startTicks;  // clock ticks since boot, 100 per second
        int64_t second;       // whole seconds after the boot
    };
    // Starts in the fractions of one second land on the same whole second,
    // rounded down, never to the nearest.
    for (const auto& c : {Case{124'700, 1247}, Case{124'749, 1247}, Case{124'750, 1247}, Case{124'799, 1247},
                          Case{124'800, 1248}, Case{0, 0}, Case{99, 0}}) {
        EXPECT_EQ(proc::startSecond(c.startTicks, *agentBoot, 100), *agentBoot + c.second) << c.startTicks;
        EXPECT_EQ(proc::startSecond(c.startTicks, *appBoot, 100), proc::startSecond(c.startTicks, *agentBoot, 100));
    }
}

}  // namespace
}  // namespace quarn
