// What only the tree widget shows: a live sample merges into the rows, so
// expanded rows, the selection and the scroll position stay; the row menu
// acts on the row's process without asking.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>
#include <optional>
#include <functional>
#include <memory>
#include <set>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/pages/hierarchy/HierarchyView.h"
#include "app/ui/pages/hierarchy/ProcessTreeModel.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Keeps the paths and texts passed to revealFile and copyText, so tests can check what a menu
// entry did, and ignores the other calls.
class RecordingDesktop final : public DesktopServices {
public:
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    void openFolder(const std::string&) override {}
    void openURL(const std::string&) override {}
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::vector<std::string> revealed;
    std::vector<std::string> copied;
};

EnrichedProcess proc(int32_t pid, int32_t ppid, int64_t footprint) {
    EnrichedProcess p;
    // Every process shares the same start time, so the pid alone tells keys apart, and indexOf
    // below uses that same start time.
    p.sample.key = {pid, 1'700'000'000};
    p.sample.ppid = ppid;
    p.sample.name = "proc" + std::to_string(pid);
    p.sample.footprint = footprint;
    p.sample.source = MetricSource::footprint;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.display = "Example";
    return p;
}

// 80 roots (PIDs 1000, 1010, ...; larger first) with three children each.
LiveOutput forest(int64_t extra = 0) {
    // Root r has pid 1000 + 10r and (100 - r) MiB. Its children root + c have (4 - c) KiB, so
    // child 1 is the largest. For example, root 1400 has 60 MiB and children 1401 to 1403 have 3,
    // 2 and 1 KiB. `extra` is added to every figure.
    LiveOutput out;
    AppGroup g;
    g.id = "app:example";
    g.name = "Example";
    for (int32_t r = 0; r < 80; ++r) {
        const int32_t root = 1000 + 10 * r;
        g.processes.push_back(proc(root, 0, (int64_t{100 - r} << 20) + extra));
        for (int32_t c = 1; c <= 3; ++c) g.processes.push_back(proc(root + c, root, (int64_t{4 - c} << 10) + extra));
    }
    out.groups.push_back(g);
    // 80 roots plus 240 children make 320 processes.
    out.processCount = static_cast<int64_t>(g.processes.size());
    out.machine.memTotal = 16ll << 30;
    out.date = 1'700'000'100.0;
    return out;
}

class HierarchyViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The menu assertions compare English texts.
        L10n::setLanguage(AppLanguage::english, false);
        // The sampler's output is set before start, so the model's first sample already holds the
        // forest.
        fakes.sampler->last = forest();
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        desktop = std::make_shared<RecordingDesktop>();
        ProcessViewServices services;
        // Only even pids count as manageable; 1002, which the menu test uses, is one of them.
        services.canManage = [](const ProcessSample& s) { return s.pid() % 2 == 0; };
        services.desktop = desktop;
        services.now = [] { return 1'700'000'100.0; };
        // Captures `this`, so a test can change `inService` after setup and the next menu sees the
        // change.
        services.inUserService = [this](int32_t pid) -> std::optional<std::string> {
            if (!inService.contains(pid)) return std::nullopt;
            return "app.service";
        };
        view = std::make_unique<HierarchyView>(*model, services);
        view->resize(900, 500);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    void sample(const LiveOutput& output) {
        fakes.sampler->last = output;
        // The fake clock moves on by the model's live pause, so the settle that follows takes a
        // new sample from the sampler.
        fakes.clock->advance(AppModel::livePauseSeconds);
        fakes.settle();
        QApplication::processEvents();
    }
    std::set<int32_t> inService;  // PIDs the user's service manager would start again
    QModelIndex indexOf(int32_t pid) const { return view->treeModel()->indexOf({pid, 1'700'000'000}); }
    // Gives nullopt unless exactly one row is selected.
    std::optional<int32_t> selectedPid() const {
        const auto rows = view->tree()->selectionModel()->selectedRows();
        if (rows.size() != 1) return std::nullopt;
        return view->treeModel()->processAt(rows.front())->pid();
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<RecordingDesktop> desktop;
    std::unique_ptr<HierarchyView> view;
};

TEST_F(HierarchyViewTest, RefreshKeepsExpansionSelectionAndScroll) {
    ASSERT_EQ(view->treeModel()->rowCount(), 80);
    QTreeView* tree = view->tree();
    tree->expand(indexOf(1400));
    tree->expand(indexOf(1100));
    // 1402 is a child of 1400, which is expanded just above, so the selection sits inside a branch
    // that must stay open.
    tree->selectionModel()->setCurrentIndex(indexOf(1402), QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    QScrollBar* bar = tree->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // Every figure changes; a child of an expanded root leaves and another arrives.
    auto next = forest(512);
    auto& members = next.groups.front().processes;
    members.erase(std::remove_if(members.begin(), members.end(), [](const auto& p) { return p.pid() == 1403; }),
                  members.end());
    members.push_back(proc(1404, 1400, 1));
    sample(next);

    EXPECT_TRUE(tree->isExpanded(indexOf(1400)));
    EXPECT_TRUE(tree->isExpanded(indexOf(1100)));
    // 1200 was never expanded and must stay collapsed.
    EXPECT_FALSE(tree->isExpanded(indexOf(1200)));
    EXPECT_EQ(selectedPid(), 1402);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(view->treeModel()->rowCount(indexOf(1400)), 3);
    EXPECT_FALSE(indexOf(1403).isValid());
    EXPECT_TRUE(indexOf(1404).isValid());
    // Root 1000 now holds 100 MiB plus the 512 extra bytes, formatted the same way as the view's
    // text.
    EXPECT_EQ(view->treeModel()->textsAt(indexOf(1000))->memoryText, Fmt::bytes((int64_t{100} << 20) + 512));
}

// Rows remember where they were last found among their siblings; after
// roots trade places, some leave and a large family of children changes,
// every row still names its true parent and position.
TEST_F(HierarchyViewTest, RowsKeepTheirPlacesRightAcrossMovesAndRemovals) {
    ProcessTreeModel* tree = view->treeModel();
    // In fatal mode the tester aborts the test on any inconsistent report the model makes while
    // rows move.
    QAbstractItemModelTester tester(tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto withJobs = [](LiveOutput out, int32_t first, int32_t count) {
        auto& members = out.groups.front().processes;
        // Adds `count` one-byte children under root 1000, with consecutive pids from `first`.
        for (int32_t pid = first; pid < first + count; ++pid) members.push_back(proc(pid, 1000, 1));
        return out;
    };
    // The first sample has jobs 5000 to 5299.
    sample(withJobs(forest(), 5000, 300));
    // The roots swap their order (sizes reversed), every tenth root leaves,
    // and half of the jobs end while new ones start.
    LiveOutput next = withJobs(forest(), 5150, 300);
    auto& members = next.groups.front().processes;
    for (auto& p : members) {
        // Each root's size becomes its pid in MiB, so the largest pid now sorts first and the root
        // order reverses.
        if (p.sample.ppid == 0) p.sample.footprint = int64_t{p.pid()} << 20;
    }
    // Removes roots 1100, 1200, up to 1700, seven in all. Their children stay in the sample, and
    // the count check below still expects every member to appear in the tree.
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const auto& p) { return p.pid() >= 1010 && p.pid() < 1800 && p.pid() % 100 == 0; }),
                  members.end());
    sample(next);
    // A second update with the same output must leave every row where the first one put it.
    sample(next);

    int checked = 0;
    // Walks the whole tree. Each child must report its parent, hold a process, and give back the
    // same index when looked up by that process's key.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < tree->rowCount(parent); ++row) {
            const QModelIndex child = tree->index(row, 0, parent);
            ASSERT_EQ(tree->parent(child), parent);
            const auto process = tree->processAt(child);
            ASSERT_TRUE(process.has_value());
            ASSERT_EQ(tree->indexOf(process->sample.key), child);
            ++checked;
            walk(child);
        }
    };
    walk({});
    // The walk counts each member exactly once, so no row is lost or duplicated.
    EXPECT_EQ(checked, static_cast<int>(members.size()));
    // Root 1000 keeps its three children plus the 300 current jobs.
    EXPECT_EQ(tree->rowCount(indexOf(1000)), 3 + 300);
    EXPECT_FALSE(indexOf(1100).isValid());
    EXPECT_TRUE(indexOf(5449).isValid());
    EXPECT_FALSE(indexOf(5000).isValid());
}

TEST_F(HierarchyViewTest, SearchKeepsExpansionOfTheBranchesThatStay) {
    view->tree()->expand(indexOf(1400));
    // Only root 1400 and its children have names starting "proc140", so one top-level row is left.
    view->searchField()->setText("proc140");
    QApplication::processEvents();
    EXPECT_EQ(view->treeModel()->rowCount(), 1);
    EXPECT_TRUE(view->tree()->isExpanded(indexOf(1400)));
    view->searchField()->clear();
    QApplication::processEvents();
    EXPECT_EQ(view->treeModel()->rowCount(), 80);
    EXPECT_TRUE(view->tree()->isExpanded(indexOf(1400)));
}

TEST_F(HierarchyViewTest, RowMenuActsOnTheRowsProcessWithoutAsking) {
    view->tree()->expand(indexOf(1000));
    QApplication::processEvents();
    // Child 1002 has a visible rect only because root 1000 was expanded.
    const QRect rect = view->tree()->visualRect(indexOf(1002));
    view->openContextMenu(rect.center());
    QMenu* menu = view->contextMenu();
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    // An app's process: nothing would start it again, and the entry says so.
    EXPECT_EQ(texts, (QStringList{"Show details…", "Pause process", "Restart process (stop only)", "Stop process",
                                  "Show in File Manager", "Copy PID"}));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Copy PID") action->trigger();
    }
    // Copy PID goes through the desktop services, which record the text.
    EXPECT_EQ(desktop->copied, std::vector<std::string>{"1002"});
    menu->close();
    QApplication::processEvents();
    // A point outside every row opens no menu.
    view->openContextMenu(QPoint(-5, -5));
    EXPECT_EQ(view->contextMenu(), nullptr);

    // The same process as the main process of one of the user's services:
    // the entry names the service a restart restarts with it.
    inService = {1002};
    view->openContextMenu(rect.center());
    QMenu* again = view->contextMenu();
    ASSERT_TRUE(again);
    QStringList restarts;
    for (QAction* action : again->actions()) {
        if (action->text().startsWith("Restart")) restarts << action->text();
    }
    EXPECT_EQ(restarts, QStringList{"Restart app.service"});
    again->close();
}

}  // namespace
}  // namespace quarn
