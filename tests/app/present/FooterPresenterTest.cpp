/*
 * Checks how FooterPresenter turns an optional collector status and the current time into the
 * footer's running flag, dot tint, title and last-write line. The cases show two rules. The
 * collector counts as running if the status says so or if its last flush is less than 180 s old.
 * The last-write line appears whenever a flush time is known, even one in the future.
 */
#include <gtest/gtest.h>

#include "app/present/FooterPresenter.h"

namespace quarn {
namespace {

constexpr double now = 1'700'000'000;

// Only running and lastFlush are set, so each case varies just the two inputs the footer reads
// here.
AgentInstaller::Status status(bool running, std::optional<int64_t> lastFlush) {
    AgentInstaller::Status s;
    s.running = running;
    s.lastFlush = lastFlush;
    return s;
}

TEST(FooterPresenterTest, RunningByStatusOrARecentFlush) {
    struct Case {
        const char* name;
        std::optional<AgentInstaller::Status> status;
        bool running;
        bool secondLine;
    };
    // at(s) is the flush timestamp s seconds before now, so a negative s gives a flush in the
    // future.
    const auto at = [](double seconds) { return static_cast<int64_t>(now - seconds); };
    // These cases pin the edges. A flush 179 s ago counts as running, but one 180 s ago does not.
    // A future flush does not count as running, yet it still gets a second line. A running status
    // with an old flush still shows the line.
    const Case cases[] = {
        {"no status yet", std::nullopt, false, false},
        {"flush 179 s ago", status(false, at(179)), true, true},
        {"flush 180 s ago", status(false, at(180)), false, true},
        {"running without a flush", status(true, std::nullopt), true, false},
        {"neither", status(false, std::nullopt), false, false},
        {"running with an old flush", status(true, at(4000)), true, true},
        {"flush in the future", status(false, at(-60)), false, true},
        {"flush right now", status(false, at(0)), true, true},
    };
    for (const auto& c : cases) {
        const auto content = FooterPresenter::present(c.status, now);
        // The running flag has to agree between agentRunning and the present() content, and the
        // tint and the title follow from that flag alone.
        EXPECT_EQ(FooterPresenter::agentRunning(c.status, now), c.running) << c.name;
        EXPECT_EQ(content.running, c.running) << c.name;
        EXPECT_EQ(content.dot, c.running ? Tint::green : Tint::orange) << c.name;
        EXPECT_EQ(content.title, c.running ? "Collector running" : "Collector not running") << c.name;
        EXPECT_EQ(content.lastWrite.has_value(), c.secondLine) << c.name;
    }
}

TEST(FooterPresenterTest, LastWriteIsRelativeToNow) {
    const auto content = FooterPresenter::present(status(false, static_cast<int64_t>(now) - 300), now);
    // 300 s is shown in whole minutes, here as "5 min".
    EXPECT_EQ(content.lastWrite, "Last write 5 min ago");
    // The same status read later counts as stopped: the footer is re-evaluated by time alone.
    EXPECT_TRUE(FooterPresenter::agentRunning(status(false, static_cast<int64_t>(now) - 150), now));
    // The same flush is 150 s old at now but 180 s old at now + 30, which is just past the cutoff.
    EXPECT_FALSE(FooterPresenter::agentRunning(status(false, static_cast<int64_t>(now) - 150), now + 30));
}

}  // namespace
}  // namespace quarn
