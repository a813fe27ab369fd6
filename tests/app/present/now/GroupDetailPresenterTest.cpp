/*
 * Tests GroupDetailPresenter's texts for one app group: whether a quit button shows, the four
 * chips, merged evidence, the known fact, the bundle path and the heading. It also tests
 * ProcessRowPresenter's per-process row text. Groups come from the shared test::group and
 * test::process helpers. A ManageCheck decides which processes may be stopped, and an optional
 * collector pid is left out of the quit targets.
 */
#include <gtest/gtest.h>

#include "app/present/now/GroupDetailPresenter.h"
#include "app/present/now/ProcessRowPresenter.h"
#include "kit/attribution/Knowledge.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

using test::group;
using test::process;

// Only even PIDs are manageable, so mixed groups split predictably.
const ManageCheck evenPIDs = [](const ProcessSample& s) { return s.pid() % 2 == 0; };

class GroupDetailPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
};

// The quit button needs at least two manageable processes, and the help text states their count.
TEST_F(GroupDetailPresenterTest, QuitButtonNeedsTwoManageableProcesses) {
    const auto one = GroupDetailPresenter::texts(group("a", "A", {process(2, "a"), process(3, "b")}), 0, evenPIDs);
    EXPECT_FALSE(one.showQuitButton);
    const auto two = GroupDetailPresenter::texts(group("a", "A", {process(2, "a"), process(4, "b")}), 0, evenPIDs);
    EXPECT_TRUE(two.showQuitButton);
    EXPECT_EQ(two.quitText, "Quit app");
    EXPECT_EQ(two.quitHelp, "Stop all 2 processes of this app (helpers included)");
}

// A system-kind group gets no button even when every process is manageable. Passing collector pid
// 8 leaves one target, which hides the button; the help text keeps the plural "processes" for 1.
TEST_F(GroupDetailPresenterTest, NoQuitButtonForASystemGroupOrForTheCollectorAlone) {
    const ManageCheck everything = [](const ProcessSample&) { return true; };
    auto pooled = group("system:system:other", "System (other)", {process(2, "Xorg", 0, 0), process(4, "sshd", 0, 0)});
    pooled.kind = Attribution::Kind::system;
    for (auto& p : pooled.processes) p.attribution.kind = Attribution::Kind::system;
    EXPECT_FALSE(GroupDetailPresenter::texts(pooled, 0, everything).showQuitButton);

    const auto withCollector = group("app:q", "Quarn", {process(6, "Quarn"), process(8, "QuarnAgent")});
    EXPECT_TRUE(GroupDetailPresenter::texts(withCollector, 0, everything).showQuitButton);
    const auto texts = GroupDetailPresenter::texts(withCollector, 0, everything, 8);
    EXPECT_FALSE(texts.showQuitButton);
    EXPECT_EQ(texts.quitHelp, "Stop all 1 processes of this app (helpers included)");
}

// The memory chip turns orange only when footprint + RSS fallback exceeds 2 GiB. One extra byte of
// either is enough. The longest-running chip uses 1090 − 1000 = 90 s, which shows as "1 min".
TEST_F(GroupDetailPresenterTest, ChipTable) {
    struct Case {
        const char* name;
        int64_t footprint;
        int64_t rssFallback;
        Tint memoryTint;
    };
    const Case cases[] = {
        {"exactly 2 GiB", 2'147'483'648, 0, Tint::primary},
        {"one byte more", 2'147'483'649, 0, Tint::orange},
        {"RSS counts too", 2'147'483'648, 1, Tint::orange},
        {"small", 1024, 0, Tint::primary},
    };
    for (const auto& c : cases) {
        auto g = group("a", "A", {process(2, "a")});
        g.footprint = c.footprint;
        g.rssFallback = c.rssFallback;
        g.oldestStart = 1000;
        g.cpuPrecise = 5;
        const auto texts = GroupDetailPresenter::texts(g, 1090, evenPIDs);
        ASSERT_EQ(texts.chips.size(), 4u) << c.name;
        EXPECT_EQ(texts.chips[0], (ChipContent{"Memory", Fmt::bytes(c.footprint + c.rssFallback), c.memoryTint}))
            << c.name;
        EXPECT_EQ(texts.chips[1], (ChipContent{"CPU", "5.0%", Tint::secondary})) << c.name;
        EXPECT_EQ(texts.chips[2], (ChipContent{"Processes", "1", Tint::secondary})) << c.name;
        EXPECT_EQ(texts.chips[3], (ChipContent{"Longest running", "1 min", Tint::secondary})) << c.name;
    }
}

// Evidence is merged across processes in first-seen order, without duplicates, and cut at six.
// Process a gives e1–e5, then b adds e6 before the cap.
TEST_F(GroupDetailPresenterTest, EvidenceShowsTheFirstSixDistinctLines) {
    auto a = process(2, "a");
    a.attribution.evidence = {"e1", "e2", "e3", "e4", "e5"};
    auto b = process(3, "b");
    b.attribution.evidence = {"e1", "e6", "e7", "e8", "e9"};
    const auto texts = GroupDetailPresenter::texts(group("g", "G", {a, b}), 0, evenPIDs);
    EXPECT_EQ(texts.evidence, (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5", "e6"}));

    const auto none = GroupDetailPresenter::texts(group("g", "G", {process(2, "a")}), 0, evenPIDs);
    EXPECT_TRUE(none.evidence.empty());
}

TEST_F(GroupDetailPresenterTest, FactAndBundlePath) {
    auto plain = group("g", "G", {process(2, "no-such-process-xyz")});
    plain.processes[0].attribution.key = "";
    const auto without = GroupDetailPresenter::texts(plain, 0, evenPIDs);
    EXPECT_FALSE(without.fact);
    EXPECT_FALSE(without.bundlePath);
    EXPECT_EQ(without.processesHeading, "Processes (1)");

    // The first process of the table's first name rule gets that rule's fact.
    std::optional<ProcessFact> expected;
    std::string name;
    // Takes the first rule whose own pattern yields a fact, so the test does not depend on the
    // table's contents.
    for (const auto& rule : Knowledge::rules()) {
        expected = Knowledge::fact(rule.pattern);
        if (expected) {
            name = std::string(rule.pattern);
            break;
        }
    }
    ASSERT_TRUE(expected);
    auto known = group("g", "G", {process(2, name), process(4, "no-such-process-xyz")});
    known.processes[0].attribution.key = "";
    known.bundlePath = "/Applications/G.app";
    const auto with = GroupDetailPresenter::texts(known, 0, evenPIDs);
    EXPECT_EQ(with.fact, expected->summary);
    EXPECT_EQ(with.bundlePath, "/Applications/G.app");
    // The heading counts every process in the group, not only the one with a fact.
    EXPECT_EQ(with.processesHeading, "Processes (2)");
    EXPECT_EQ(with.rows.size(), 2u);
}

// The metric label reads "footprint" for both the exact and the top source, and "RSS" for the ps
// source. No figure shows a dash. CPU 1.25 shows as "1.2%", and a start after now gives an age of
// "0 sec".
TEST_F(GroupDetailPresenterTest, ProcessRowTable) {
    const double now = 1'000'000 + 42 + 90;
    auto exact = process(42, "Safari", 3 * 1024 * 1024);
    exact.sample.cpuPercent = 1.25;
    auto rss = process(43, "helper");
    rss.sample.rss = 2048;
    rss.sample.source = MetricSource::psRSS;
    auto top = process(44, "topper", 1024 * 1024);
    top.sample.source = MetricSource::top;
    auto nothing = process(45, "gone");
    auto future = process(46, "future");
    future.sample.key.startedAt = static_cast<int64_t>(now) + 5;
    struct Case {
        const char* name;
        EnrichedProcess process;
        std::string subtitle;
        std::string memory;
        std::string metric;
    };
    const Case cases[] = {
        {"footprint", exact, "pid 42 · 1 min", "3 MB", "footprint · 1.2%"},
        {"RSS from ps", rss, "pid 43 · 1 min", "2 KB", "RSS · 0.0%"},
        {"footprint from top", top, "pid 44 · 1 min", "1 MB", "footprint · 0.0%"},
        {"no figure at all", nothing, "pid 45 · 1 min", "\u2014", "\u2014 · 0.0%"},
        {"start after now", future, "pid 46 · 0 sec", "\u2014", "\u2014 · 0.0%"},
    };
    for (const auto& c : cases) {
        const auto texts = ProcessRowPresenter::texts(c.process, now);
        EXPECT_EQ(texts.name, c.process.sample.name) << c.name;
        EXPECT_EQ(texts.subtitle, c.subtitle) << c.name;
        EXPECT_EQ(texts.memoryText, c.memory) << c.name;
        EXPECT_EQ(texts.metricText, c.metric) << c.name;
    }
}

}  // namespace
}  // namespace quarn
