/*
 * Tests SuspicionCardPresenter, which turns a Suspicion finding into card content: severity tint,
 * summed memory, visible rows with a show-all toggle, and an optional batch. The batch stops
 * either every manageable process or, on the zombie card, the zombies' manageable parents. A
 * ManageCheck decides what may be stopped, byPid supplies parent records, and a collector PID
 * passed in is left out. drawsSame compares two contents by what they display, and isZombieCard
 * keys off the finding's id.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/present/suspicious/SuspicionCardPresenter.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

// Even PIDs may be managed; zombies never.
const ManageCheck evenPids = [](const ProcessSample& s) { return s.pid() % 2 == 0 && s.state != 5; };

// English in SetUp and TearDown, since several tests switch to Chinese.
class SuspicionCardPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// Only id, severity and processes vary; rule, title and detail are fixed. A finding with id
// "zombie" still gets the parent batch while keeping the rule "Duplicates".
Suspicion finding(std::string id, int64_t severity, std::vector<EnrichedProcess> processes) {
    Suspicion s;
    s.id = std::move(id);
    s.severity = severity;
    s.rule = "Duplicates";
    s.title = "node has 3 instances";
    s.detail = "Same executable running several times";
    s.processes = std::move(processes);
    return s;
}

// Makes count processes with consecutive PIDs from firstPid, each with a 1 MiB figure; under
// evenPids every other one is manageable.
std::vector<EnrichedProcess> processes(int count, int32_t firstPid = 100) {
    std::vector<EnrichedProcess> out;
    for (int i = 0; i < count; ++i) out.push_back(test::process(firstPid + i, "p", 1 << 20));
    return out;
}

// A zombie (state 5) with the given parent PID.
EnrichedProcess zombie(int32_t pid, int32_t ppid) {
    auto p = test::process(pid, "defunct");
    p.sample.state = 5;
    p.sample.ppid = ppid;
    return p;
}

// Severity 1 is orange, 2 is red, and anything else is secondary. Two 1 MiB processes show
// Fmt::bytes of 2 MiB, while a card with one default-made process shows no memory text.
TEST_F(SuspicionCardPresenterTest, SeverityAndMemory) {
    EXPECT_EQ(SuspicionCardPresenter::severityTint(1), Tint::orange);
    EXPECT_EQ(SuspicionCardPresenter::severityTint(2), Tint::red);
    EXPECT_EQ(SuspicionCardPresenter::severityTint(3), Tint::secondary);
    const auto card = SuspicionCardPresenter::content(finding("dup", 2, processes(2)), false, {}, evenPids);
    EXPECT_EQ(card.severityTint, Tint::red);
    EXPECT_EQ(card.memoryText, Fmt::bytes(int64_t{2} << 20));
    EXPECT_EQ(card.rule, "Duplicates");
    EXPECT_TRUE(card.zombieNote.empty());
    auto bare = finding("dup", 1, {test::process(100, "p")});
    EXPECT_EQ(SuspicionCardPresenter::content(bare, false, {}, evenPids).memoryText, "");
}

// The button needs at least two manageable processes. With evenPids, PIDs 100 and 102 out of three
// qualify and give "Stop all (2)", while one out of two gives no button.
TEST_F(SuspicionCardPresenterTest, StopAllNeedsTwoManageableProcesses) {
    struct Case {
        const char* name;
        std::vector<EnrichedProcess> processes;
        std::string button;  // empty: no button
        std::size_t batchSize;
    };
    const std::vector<Case> cases = {
        {"one manageable of two", {test::process(100, "a"), test::process(101, "b")}, "", 0},
        {"two manageable of three", {test::process(100, "a"), test::process(101, "b"), test::process(102, "c")},
         "Stop all (2)", 2},
        {"none manageable", {test::process(101, "a"), test::process(103, "b")}, "", 0},
    };
    for (const Case& c : cases) {
        const auto card = SuspicionCardPresenter::content(finding("dup", 1, c.processes), false, {}, evenPids);
        // A card without a batch compares as an empty button text.
        EXPECT_EQ(card.batch ? card.batch->text : "", c.button) << c.name;
        if (!card.batch) continue;
        EXPECT_EQ(card.batch->processes.size(), c.batchSize) << c.name;
        EXPECT_EQ(card.batch->verb, "Stop") << c.name;
        EXPECT_EQ(card.batch->help, "Stop every manageable process in this group") << c.name;
    }
}

// Everything but zombies may be managed, yet the batch still drops the system-kind process and the
// collector PID, keeping 100 and 103 in input order.
TEST_F(SuspicionCardPresenterTest, StopAllAndStopParentLeaveOutSystemProcessesAndTheCollector) {
    const ManageCheck everything = [](const ProcessSample& s) { return s.state != 5; };
    const auto system = [](int32_t pid) {
        auto p = test::process(pid, "root-daemon", 1 << 20, 0);
        p.attribution.kind = Attribution::Kind::system;
        return p;
    };
    constexpr int32_t collector = 102;
    const auto card = SuspicionCardPresenter::content(
        finding("dup", 1, {test::process(100, "a"), system(101), test::process(collector, "QuarnAgent"),
                           test::process(103, "b")}),
        false, {}, everything, collector);
    ASSERT_TRUE(card.batch);
    ASSERT_EQ(card.batch->processes.size(), 2u);
    EXPECT_EQ(card.batch->processes[0].pid(), 100);
    EXPECT_EQ(card.batch->processes[1].pid(), 103);
    EXPECT_EQ(card.batch->text, "Stop all (2)");

    // Zombies whose parents are the system's or the collector: nothing to stop.
    const std::unordered_map<int32_t, EnrichedProcess> byPid{{101, system(101)},
                                                             {collector, test::process(collector, "QuarnAgent")}};
    // Both zombies' parents are excluded, so the card gets no batch at all.
    const auto zombies =
        SuspicionCardPresenter::content(finding("zombie", 1, {zombie(200, 101), zombie(201, collector)}), false, byPid,
                                        everything, collector);
    EXPECT_FALSE(zombies.batch);
}

// A collapsed card shows at most six rows. A seventh process adds "Show all 7", expanding shows
// all seven and offers "Collapse", and exactly six needs no toggle.
TEST_F(SuspicionCardPresenterTest, RowsAndShowAll) {
    struct Case {
        int count;
        bool expanded;
        std::size_t rows;
        std::string toggle;
    };
    const std::vector<Case> cases = {
        {6, false, 6, ""}, {7, false, 6, "Show all 7"}, {7, true, 7, "Collapse"}, {0, false, 0, ""}};
    for (const Case& c : cases) {
        const auto card = SuspicionCardPresenter::content(finding("dup", 1, processes(c.count)), c.expanded, {},
                                                          evenPids);
        EXPECT_EQ(card.rows.size(), c.rows) << c.count << (c.expanded ? " expanded" : "");
        EXPECT_EQ(card.toggleText, c.toggle) << c.count;
    }
}

// kernel_task has the odd PID 101, so evenPids rejects it and it gets the system help text; with
// its footprint reset, its memory reads as a dash. A zombie is never manageable and names its
// parent.
TEST_F(SuspicionCardPresenterTest, RowTexts) {
    auto own = test::process(100, "node", 2048);
    auto other = test::process(101, "kernel_task");
    other.sample.footprint.reset();
    const auto dead = zombie(203, 77);

    const auto a = SuspicionCardPresenter::row(own, evenPids);
    EXPECT_EQ(a.pidText, "100");
    EXPECT_TRUE(a.manageable);
    EXPECT_EQ(a.help, "Stop this process");
    EXPECT_EQ(a.parentText, "");
    const auto b = SuspicionCardPresenter::row(other, evenPids);
    EXPECT_FALSE(b.manageable);
    EXPECT_EQ(b.help, "System process; needs elevated privileges");
    EXPECT_EQ(b.memoryText, "—");
    const auto c = SuspicionCardPresenter::row(dead, evenPids);
    EXPECT_FALSE(c.manageable);
    EXPECT_EQ(c.help, "Zombie, already exited");
    EXPECT_EQ(c.parentText, "parent 77");
}

// Parents come from byPid and pass the same check. Both zombies of 40 yield one parent, 41 is odd
// and rejected, 1 is not offered, and 999 has no record, so the batch holds 40 alone. Unlike Stop
// all, one parent is enough for the button.
TEST_F(SuspicionCardPresenterTest, ZombieCardStopsManageableParents) {
    std::unordered_map<int32_t, EnrichedProcess> byPid;
    byPid.emplace(40, test::process(40, "shell"));     // manageable parent
    byPid.emplace(41, test::process(41, "root svc"));  // parent that may not be managed
    auto item = finding("zombie", 1, {zombie(300, 40), zombie(301, 40), zombie(302, 41), zombie(303, 1),
                                      zombie(304, 999)});
    item.rule = "Zombies";
    const auto card = SuspicionCardPresenter::content(item, false, byPid, evenPids);
    EXPECT_EQ(card.zombieNote,
              "Zombies have already exited; kill does nothing. Only the parent reaping them (or stopping the parent) "
              "removes them.");
    ASSERT_TRUE(card.batch);
    EXPECT_EQ(card.batch->text, "Stop parent (1)");
    EXPECT_EQ(card.batch->verb, "Stop parent");
    ASSERT_EQ(card.batch->processes.size(), 1u);
    EXPECT_EQ(card.batch->processes.front().pid(), 40);

    // A zombie whose parent is launchd offers no parent to stop.
    auto orphaned = finding("zombie", 1, {zombie(303, 1)});
    EXPECT_FALSE(SuspicionCardPresenter::content(orphaned, false, byPid, evenPids).batch);
}

// The card is redrawn only when its drawing differs: a parent whose
// figures moved with a live sample changes the batch's records, not what is
// shown; any shown text, the row list or the batch count does.
TEST_F(SuspicionCardPresenterTest, DrawsSameComparesWhatIsShown) {
    std::unordered_map<int32_t, EnrichedProcess> byPid;
    byPid.emplace(40, test::process(40, "shell", 1 << 20));
    byPid.emplace(42, test::process(42, "shell", 1 << 20));
    auto item = finding("zombie", 1, {zombie(300, 40), zombie(301, 42)});
    const auto base = SuspicionCardPresenter::content(item, false, byPid, evenPids);
    ASSERT_TRUE(base.batch);

    auto moved = byPid;
    moved.at(40).sample.footprint = 9 << 20;
    const auto sampled = SuspicionCardPresenter::content(item, false, moved, evenPids);
    EXPECT_TRUE(SuspicionCardPresenter::drawsSame(base, sampled));
    EXPECT_EQ(sampled.batch->processes.front().sample.footprint, 9 << 20);

    struct Case {
        const char* name;
        std::function<SuspicionCardContent()> make;
    };
    // Each case alters one shown thing: the parent count, the batch vanishing, the title, the
    // summed memory, the severity tint or the language of the texts.
    const std::vector<Case> cases = {
        {"a parent left", [&] {
             auto fewer = byPid;
             fewer.erase(42);
             return SuspicionCardPresenter::content(item, false, fewer, evenPids);
         }},
        {"no parent left", [&] { return SuspicionCardPresenter::content(item, false, {}, evenPids); }},
        {"new title", [&] {
             auto renamed = item;
             renamed.title = "2 zombies";
             return SuspicionCardPresenter::content(renamed, false, byPid, evenPids);
         }},
        {"more memory", [&] {
             auto heavier = item;
             heavier.processes[0].sample.footprint = 5 << 20;
             return SuspicionCardPresenter::content(heavier, false, byPid, evenPids);
         }},
        {"severity", [&] {
             auto worse = item;
             worse.severity = 2;
             return SuspicionCardPresenter::content(worse, false, byPid, evenPids);
         }},
        {"another language", [&] {
             // The language is switched back inside the lambda, so later cases still build their
             // content in English.
             L10n::setLanguage(AppLanguage::chinese, false);
             auto chinese = SuspicionCardPresenter::content(item, false, byPid, evenPids);
             L10n::setLanguage(AppLanguage::english, false);
             return chinese;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SuspicionCardPresenter::drawsSame(base, c.make()));
    }
}

// The content is made after the switch to Chinese, so the note and verb come out translated even
// though the rule was stored in English. isZombieCard looks at the id, not the rule.
TEST_F(SuspicionCardPresenterTest, ZombieCardKnownByIdInEveryLanguage) {
    std::unordered_map<int32_t, EnrichedProcess> byPid;
    byPid.emplace(40, test::process(40, "shell"));
    auto item = finding("zombie", 1, {zombie(300, 40)});
    item.rule = "Zombies";  // scanned in English
    L10n::setLanguage(AppLanguage::chinese, false);
    const auto card = SuspicionCardPresenter::content(item, false, byPid, evenPids);
    EXPECT_TRUE(SuspicionCardPresenter::isZombieCard(item));
    EXPECT_EQ(card.zombieNote, "僵尸进程已经退出，kill 对它无效。只有父进程回收它们（或停止父进程）才能清除。");
    ASSERT_TRUE(card.batch);
    EXPECT_EQ(card.batch->verb, "停止父进程");

    // A rule that merely has the zombie rule's name is not the zombie card.
    auto lookalike = finding("dup:zombie", 1, processes(2));
    lookalike.rule = "僵尸进程";
    EXPECT_FALSE(SuspicionCardPresenter::isZombieCard(lookalike));
}

// Empty-state icon and texts, with rescanText checked in Chinese; the fixture restores English
// afterwards.
TEST_F(SuspicionCardPresenterTest, EmptyState) {
    EXPECT_EQ(SuspicionCardPresenter::emptyIcon(), "checkmark.shield");
    EXPECT_EQ(SuspicionCardPresenter::emptyTitle(), "No suspicious processes");
    EXPECT_EQ(SuspicionCardPresenter::emptyMessage(),
              "Based on the process tree, ownership and memory use. Rescan also reads open files, which refines who "
              "owns a process.");
    L10n::setLanguage(AppLanguage::chinese, false);
    EXPECT_EQ(SuspicionCardPresenter::rescanText(), "重新扫描");
}

}  // namespace
}  // namespace quarn
