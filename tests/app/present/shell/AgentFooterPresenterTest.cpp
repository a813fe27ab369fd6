/*
 * Checks whether the collector is reported as running, given an optional status and a clock
 * reading in seconds. A status counts as running when its process answers, or when its last flush
 * is from 0 to 179 seconds ago. A flush stamped in the future does not count, and neither does one
 * followed by a clean stop in the same second or later. The footer takes its green or orange dot
 * and its title from that verdict. It shows a "Last write" line whenever a flush stamp exists. The
 * last test requires the footer, the menu-bar panel and the settings page to reach the same
 * verdict from one shared status.
 */
#include <gtest/gtest.h>

#include "app/present/shell/AgentFooterPresenter.h"
#include "app/present/menubar/MenuBarPanelPresenter.h"
#include "app/present/settings/SettingsPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// A fixed clock reading in seconds, so every stamp below is an offset from it and no result
// depends on the real time.
constexpr double now = 1'700'000'000;

// Sets only the process flag and the last-flush stamp; every other field keeps the default of
// AgentInstaller::Status, which leaves lastStop unset unless a case fills it.
AgentInstaller::Status status(bool running, std::optional<int64_t> lastFlush) {
    AgentInstaller::Status s;
    s.running = running;
    s.lastFlush = lastFlush;
    return s;
}

TEST(AgentFooterPresenterTest, RunningByStatusOrARecentFlush) {
    struct Case {
        const char* name;
        std::optional<AgentInstaller::Status> status;
        bool running;
        bool secondLine;
    };
    // Turns "seconds ago" into an absolute stamp; a negative offset lies ahead, e.g. at(-60) is
    // now + 60.
    const auto at = [](double seconds) { return static_cast<int64_t>(now - seconds); };
    // The cases pin the boundary: 179 s ago still runs and 180 s does not. The running flag wins
    // even over a 4000 s old flush. secondLine is true exactly when a flush stamp exists, whatever
    // the verdict.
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
        const auto content = AgentFooterPresenter::present(c.status, now);
        EXPECT_EQ(AgentFooterPresenter::agentRunning(c.status, now), c.running) << c.name;
        EXPECT_EQ(content.running, c.running) << c.name;
        // Dot and title must follow the verdict in every case, not only in the running ones.
        EXPECT_EQ(content.dot, c.running ? Tint::green : Tint::orange) << c.name;
        EXPECT_EQ(content.title, c.running ? "Collector running" : "Collector not running") << c.name;
        EXPECT_EQ(content.lastWrite.has_value(), c.secondLine) << c.name;
    }
}

TEST(AgentFooterPresenterTest, LastWriteIsRelativeToNow) {
    // A flush 300 s old is rendered in whole minutes: 300 / 60 gives "5 min ago".
    const auto content = AgentFooterPresenter::present(status(false, static_cast<int64_t>(now) - 300), now);
    EXPECT_EQ(content.lastWrite, "Last write 5 min ago");
    // The same status read later counts as stopped: the footer is re-evaluated by time alone.
    EXPECT_TRUE(AgentFooterPresenter::agentRunning(status(false, static_cast<int64_t>(now) - 150), now));
    // The cutoff is 180 s, so a 150 s old flush read 30 s later lands exactly on it and no longer
    // counts.
    EXPECT_FALSE(AgentFooterPresenter::agentRunning(status(false, static_cast<int64_t>(now) - 150), now + 30));
}

// The window footer, the menu-bar panel and the settings page read one
// status and must never disagree on whether the collector runs, a last
// write stamped in the future (the clock was set back) included.
TEST(AgentFooterPresenterTest, TheFooterThePanelAndTheSettingsPageAgree) {
    // Pins the shared language setting, because the panel and the settings presenter build
    // localised text next to the verdict.
    L10n::setLanguage(AppLanguage::english, false);
    struct Case {
        const char* name;
        bool pidAnswers;
        std::optional<double> flushAgo;  // seconds before now; negative lies in the future
        bool running;
        // A clean stop at or after the last write means stopped: a write 5 s ago with a stop 4 s
        // or 5 s ago is stopped, while a stop 60 s ago followed by that write is running again.
        std::optional<double> stopAgo = std::nullopt;  // the collector's last clean stop
    };
    const Case cases[] = {
        {"a write an hour ahead", false, -3600, false},
        {"a write a second ahead", false, -1, false},
        {"a write just now", false, 0, true},
        {"a write 179 s ago", false, 179, true},
        {"a write 180 s ago", false, 180, false},
        {"no write", false, std::nullopt, false},
        {"a PID that answers and a write ahead", true, -3600, true},
        {"stopped right after its last write", false, 5, false, 4},
        {"stopped in the same second as its last write", false, 5, false, 5},
        {"started again and wrote since its last stop", false, 5, true, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<int64_t> flush;
        // Offsets become absolute stamps the same way as in the first test, truncated to whole
        // seconds.
        if (c.flushAgo) flush = static_cast<int64_t>(now - *c.flushAgo);
        AgentInstaller::Status shared = status(c.pidAnswers, flush);
        if (c.stopAgo) shared.lastStop = static_cast<int64_t>(now - *c.stopAgo);

        MenuBarPanelInput panel;
        panel.agentStatus = shared;
        panel.now = now;
        SettingsInput settings;
        settings.now = now;
        // The settings page takes its own input type, filled field by field from the shared status
        // so all three presenters see identical values; its second field is left empty.
        settings.agentStatus = CollectorInput{shared.running, std::nullopt, shared.lastFlush, shared.lastStop};

        EXPECT_EQ(AgentFooterPresenter::present(shared, now).running, c.running);
        EXPECT_EQ(MenuBarPanelPresenter::present(panel).agentRunning, c.running);
        EXPECT_EQ(SettingsPresenter::present(settings).collector.running, c.running);
    }
}

}  // namespace
}  // namespace quarn
