#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "analysis/Fixtures.h"
#include "kit/analysis/Compositor.h"

namespace quarn {
namespace {

using test::ProcessBuilder;

TEST(CompositorTest, NamesOfTheDesktopsDisplayStack) {
    for (const char* name : {"Xorg", "Xwayland", "Xvfb", "Xvnc", "Xtigervnc", "Xephyr", "gnome-shell", "kwin_wayland",
                             "kwin_x11", "sway", "weston"}) {
        EXPECT_TRUE(compositor::isCompositor(name)) << name;
    }
    // Exact names only: another system's compositor, another spelling or a
    // program that merely starts like one is an ordinary process.
    for (const char* name : {"WindowServer", "xorg", "gnome-shell-calendar-server", "Xorg ", ""}) {
        EXPECT_FALSE(compositor::isCompositor(name)) << name;
    }
}

// The live map has no order of its own: the busiest compositor answers, and
// of equal CPU the lowest PID, so the pages do not flicker between two.
TEST(CompositorTest, BusiestIsTheSameWhateverTheOrder) {
    struct Case {
        const char* name;
        std::vector<EnrichedProcess> processes;
        std::optional<int32_t> pid;
    };
    const Case cases[] = {
        {"none runs", {ProcessBuilder(5, "bash").cpu(90)}, std::nullopt},
        {"one", {ProcessBuilder(5, "bash").cpu(90), ProcessBuilder(7, "Xorg").cpu(3)}, 7},
        {"busier wins", {ProcessBuilder(7, "Xwayland").cpu(3), ProcessBuilder(9, "gnome-shell").cpu(12)}, 9},
        {"tie, lower pid", {ProcessBuilder(9, "gnome-shell").cpu(4), ProcessBuilder(7, "Xwayland").cpu(4)}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EnrichedProcess> reversed(c.processes.rbegin(), c.processes.rend());
        std::unordered_map<int32_t, EnrichedProcess> byPid;
        for (const auto& process : c.processes) byPid.emplace(process.pid(), process);
        for (const EnrichedProcess* found :
             {compositor::busiest(c.processes), compositor::busiest(reversed), compositor::busiest(byPid)}) {
            ASSERT_EQ(found != nullptr, c.pid.has_value());
            if (found) {
                EXPECT_EQ(found->pid(), *c.pid);
            }
        }
    }
}

}  // namespace
}  // namespace quarn
