// The tree model kept up sample by sample shows, after every sample, the
// tree ProcessTree::roots builds afresh from the same processes: the same
// rows in the same order, each with its process as sampled and its texts;
// and a sample that changes nothing moves no row.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/hierarchy/HierarchyPresenter.h"
#include "app/present/hierarchy/ProcessTree.h"
#include "app/testlib/ProcessTreeText.h"
#include "app/ui/pages/hierarchy/ProcessTreeModel.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

using ByPid = std::unordered_map<int32_t, EnrichedProcess>;

EnrichedProcess proc(int32_t pid, int32_t ppid, int64_t memory, int64_t startedAt = 1'700'000'000) {
    EnrichedProcess p;
    p.sample.key = {pid, startedAt};
    p.sample.ppid = ppid;
    p.sample.name = "proc" + std::to_string(pid);
    if (memory > 0) p.sample.footprint = memory;
    p.sample.source = MetricSource::footprint;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.key = "com.example.app";
    p.attribution.display = "Example";
    return p;
}

// The processes as the live model publishes them: in app groups, here
// spread over three so the order they come in is not the PID order.
std::vector<AppGroup> groupsOf(const ByPid& byPid) {
    std::vector<AppGroup> groups(3);
    std::map<int32_t, const EnrichedProcess*> ordered;
    for (const auto& [pid, process] : byPid) ordered.emplace(pid, &process);
    for (const auto& [pid, process] : ordered) groups[static_cast<std::size_t>(pid % 3)].processes.push_back(*process);
    return groups;
}

using test::describe;

// The same for the model's rows; every row's process and texts are checked
// against the sample on the way.
std::string describe(const ProcessTreeModel& model, const ByPid& byPid, const QModelIndex& parent = {}) {
    std::string out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const auto process = model.processAt(index);
        if (!process) return out + " <row without a process>";
        const auto sampled = byPid.find(process->pid());
        if (sampled == byPid.end() || !(sampled->second == *process)) {
            return out + " <stale process " + std::to_string(process->pid()) + ">";
        }
        if (!(*model.textsAt(index) == HierarchyPresenter::row(*process))) {
            return out + " <stale texts " + std::to_string(process->pid()) + ">";
        }
        if (!out.empty()) out += " ";
        out += std::to_string(process->pid());
        if (model.rowCount(index) > 0) out += "(" + describe(model, byPid, index) + ")";
    }
    return out;
}

class ProcessTreeModelTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }

    // One live sample; the rows must then be the tree built afresh.
    void sample(const ByPid& byPid, const std::string& step) {
        model.setProcesses(groupsOf(byPid));
        ASSERT_EQ(describe(model, byPid), describe(ProcessTree::roots(byPid))) << step;
    }

    ProcessTreeModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ProcessTreeModelTest, HandMadeChangesGiveTheTreeBuiltAfresh) {
    ByPid byPid;
    for (const auto& p : {proc(1, 0, 10), proc(50, 1, 300), proc(60, 1, 200), proc(70, 50, 5), proc(80, 70, 1),
                          proc(100, 0, 40), proc(101, 100, 4)}) {
        byPid[p.pid()] = p;
    }
    sample(byPid, "first sample");

    struct Step {
        const char* name;
        std::function<void(ByPid&)> change;
    };
    const std::vector<Step> steps = {
        {"nothing changes", [](ByPid&) {}},
        {"a child overtakes its sibling", [](ByPid& m) { m[60].sample.footprint = 400; }},
        {"a root falls behind", [](ByPid& m) { m[100].sample.footprint = 1; }},
        {"equal memories order by PID", [](ByPid& m) { m[60].sample.footprint = 300; }},
        {"only the CPU changes", [](ByPid& m) { m[70].sample.cpuPercent = 12.5; }},
        {"a new child of a child of launchd", [](ByPid& m) { m[90] = proc(90, 50, 2); }},
        {"a parent ends: its children become roots", [](ByPid& m) { m.erase(70); }},
        {"the parent comes back: its children leave the roots", [](ByPid& m) { m[70] = proc(70, 50, 5); }},
        {"launchd adopts an orphan", [](ByPid& m) { m[80].sample.ppid = 1; }},
        {"a subtree moves to another parent", [](ByPid& m) { m[50].sample.ppid = 100; }},
        {"its own parent", [](ByPid& m) { m[101].sample.ppid = 101; }},
        {"a PID names another process", [](ByPid& m) { m[50] = proc(50, 1, 7, 1'700'000'500); }},
        {"a parent ends and its children go to launchd in the same sample",
         [](ByPid& m) {
             m.erase(50);
             for (auto& [pid, p] : m) {
                 if (p.sample.ppid == 50) p.sample.ppid = 1;
             }
         }},
        {"launchd ends", [](ByPid& m) { m.erase(1); }},
        {"launchd is back", [](ByPid& m) { m[1] = proc(1, 0, 10); }},
        {"a cycle of parents nobody reaches",
         [](ByPid& m) {
             m[500] = proc(500, 501, 10);
             m[501] = proc(501, 502, 20);
             m[502] = proc(502, 500, 30);
             m[600] = proc(600, 501, 1);
         }},
        {"the cycle changes a figure", [](ByPid& m) { m[600].sample.footprint = 2; }},
        {"the cycle is broken", [](ByPid& m) { m[500].sample.ppid = 1; }},
        {"everything ends", [](ByPid& m) { m.clear(); }},
        {"and starts again", [](ByPid& m) { m[1] = proc(1, 0, 10); m[2] = proc(2, 1, 20); }},
    };
    for (const Step& step : steps) {
        step.change(byPid);
        sample(byPid, step.name);
    }
}

TEST_F(ProcessTreeModelTest, ADeepChainStopsBelowTheDepthLimitAsItGrowsAndMoves) {
    ByPid byPid;
    byPid[1000] = proc(1000, 0, 10);
    for (int32_t i = 1; i < 60; ++i) byPid[1000 + i] = proc(1000 + i, 1000 + i - 1, 10);
    sample(byPid, "60 deep");
    for (int32_t i = 60; i < 72; ++i) {
        byPid[1000 + i] = proc(1000 + i, 1000 + i - 1, 10);
        sample(byPid, "deeper: " + std::to_string(i));
    }
    byPid[1000].sample.ppid = 1;  // under launchd: one level deeper there
    byPid[1] = proc(1, 0, 1);
    sample(byPid, "under launchd");
    byPid[1030].sample.ppid = 1;  // the lower half moves up
    sample(byPid, "the lower half under launchd");
    byPid.erase(1040);
    sample(byPid, "a link in the middle ends");
}

// Random samples of a machine where processes start, end, change parent
// (cycles included) and change figures, with PIDs reused.
TEST_F(ProcessTreeModelTest, RandomSamplesGiveTheTreeBuiltAfresh) {
    std::mt19937 random(49);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    ByPid byPid;
    byPid[1] = proc(1, 0, 50);
    int64_t clock = 1'700'000'000;
    const auto anyPid = [&]() -> int32_t {
        if (byPid.empty()) return 1;
        auto it = byPid.begin();
        std::advance(it, pick(0, static_cast<int>(byPid.size()) - 1));
        return it->first;
    };
    for (int step = 0; step < 400; ++step) {
        ++clock;
        const int changes = pick(0, 8);
        for (int c = 0; c < changes; ++c) {
            const int what = pick(0, 99);
            if (what < 30) {  // a new process, its PID sometimes one of an ended one
                const int32_t pid = static_cast<int32_t>(pick(2, 160));
                const int32_t ppid = pick(0, 9) == 0 ? static_cast<int32_t>(pick(0, 200)) : anyPid();
                byPid[pid] = proc(pid, ppid, pick(0, 6) * 1024, clock);
            } else if (what < 45 && !byPid.empty()) {  // an end; its children go to launchd or stay orphans
                const int32_t pid = anyPid();
                byPid.erase(pid);
                if (pick(0, 1) == 0) {
                    for (auto& [other, p] : byPid) {
                        if (p.sample.ppid == pid) p.sample.ppid = 1;
                    }
                }
            } else if (what < 55 && !byPid.empty()) {  // another parent (a cycle now and then)
                byPid[anyPid()].sample.ppid = pick(0, 19) == 0 ? static_cast<int32_t>(pick(0, 200)) : anyPid();
            } else if (!byPid.empty()) {  // figures: memory (ties are common), CPU, state, name
                EnrichedProcess& p = byPid[anyPid()];
                switch (pick(0, 3)) {
                    case 0: p.sample.footprint = pick(0, 6) * 1024; break;
                    case 1: p.sample.cpuPercent = pick(0, 3) * 2.5; break;
                    case 2: p.sample.state = pick(0, 1) == 0 ? 3 : 4; break;
                    default: p.sample.name = "renamed" + std::to_string(pick(0, 3)); break;
                }
            }
        }
        sample(byPid, "step " + std::to_string(step));
    }
}

TEST_F(ProcessTreeModelTest, ASampleThatChangesNothingTouchesNoRow) {
    ByPid byPid;
    byPid[1] = proc(1, 0, 10);
    for (int32_t pid = 100; pid < 400; ++pid) byPid[pid] = proc(pid, pid % 7 == 0 ? 1 : pid - 1 - pid % 3, pid);
    sample(byPid, "first");

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    sample(byPid, "the same sample again");
    EXPECT_EQ(inserted.count() + removed.count() + moved.count() + changed.count(), 0);

    // One figure: one redraw for each row of that process and nothing else.
    byPid[140].sample.cpuPercent = 3;  // a child of launchd: a root and a row under launchd
    sample(byPid, "one CPU figure");
    EXPECT_EQ(inserted.count() + removed.count() + moved.count(), 0);
    EXPECT_EQ(changed.count(), 2);
}

// Thousands of processes that came and went leave no room behind them.
TEST_F(ProcessTreeModelTest, TheRoomOfABurstIsGivenBackOnceItHasPassed) {
    ByPid byPid;
    byPid[1] = proc(1, 0, 10);
    for (int32_t pid = 2; pid < 60; ++pid) byPid[pid] = proc(pid, pid % 5 == 0 ? 1 : pid - 1, pid);
    sample(byPid, "ordinary");
    const std::size_t ordinary = model.roomHeld();

    ByPid burst = byPid;
    for (int32_t pid = 1000; pid < 8000; ++pid) burst[pid] = proc(pid, pid % 2 == 0 ? 1 : 7, 100);
    sample(burst, "a burst under launchd and a shell");
    EXPECT_GT(model.roomHeld(), 7000u * 3);

    sample(byPid, "the burst has passed");
    EXPECT_LT(model.roomHeld(), ordinary + 3000) << "ordinary: " << ordinary;
}

TEST_F(ProcessTreeModelTest, SearchTreesAndTheLiveTreeTakeTurns) {
    ByPid byPid;
    for (const auto& p : {proc(1, 0, 10), proc(120, 1, 50), proc(121, 120, 40), proc(122, 120, 30),
                          proc(340, 0, 20), proc(412, 340, 10)}) {
        byPid[p.pid()] = p;
    }
    sample(byPid, "live");
    const auto search = ProcessTree::filtered(ProcessTree::roots(byPid), "121");
    model.setRoots(search);
    ByPid shown;
    for (const int32_t pid : {1, 120, 121}) shown[pid] = byPid[pid];
    EXPECT_EQ(describe(model, shown), describe(search));
    byPid[412].sample.footprint = 60;
    byPid[500] = proc(500, 340, 1);
    sample(byPid, "live again");
}

}  // namespace
}  // namespace quarn
