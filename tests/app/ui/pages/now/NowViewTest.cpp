// What only the widgets show: a 2-second refresh keeps the table's
// selection and scroll position, a filtered-out selection is not written
// back as none, a right click leaves the selection alone, the inspector
// opens, closes and reopens with the selection, the quit alert keeps its
// copy, and the detail sheet drops a reading for an older request.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSplitter>
#include <QMouseEvent>
#include <QPushButton>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/InspectorState.h"
#include "app/model/LiveState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/InspectorPane.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/pages/now/GroupDetailView.h"
#include "app/ui/pages/now/NowView.h"
#include "app/ui/pages/now/ProcessListModel.h"
#include "app/ui/components/InspectorPane.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/VerdictCard.h"
#include "app/ui/pages/now/RosterTableModel.h"
#include "app/present/common/KindBadgePresenter.h"
#include "app/present/now/NowPresenter.h"
#include "app/ui/components/Typography.h"
#include "app/ui/pages/process/ProcessDetailView.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "app/testlib/PaintCounter.h"

namespace quarn {
namespace {

// The date of every roster sample and what services.now returns: 100 s after the start time that
// every member carries.
constexpr double sampleTime = 1'700'000'100.0;

// Answers only when the test says so, and never to a receiver that is gone.
class ManualFacts final : public ProcessFactsPort {
public:
    // The receiver is held as a QPointer. If the receiver is deleted, the pointer reads null and
    // answer() drops the result instead of calling into a dead object.
    struct Request {
        int32_t pid = 0;
        QPointer<QObject> receiver;
        Result result;
    };
    // Only records the request. Nothing is answered until the test calls answer(index), so
    // requests can be answered out of order, the older one after a newer one was made.
    void load(int32_t pid, QObject* receiver, Result result) override {
        requests.push_back({pid, receiver, std::move(result)});
    }
    // at() throws for an index past the requests made so far. A request can be answered more than
    // once.
    void answer(std::size_t index, ProcessFacts facts) {
        Request& request = requests.at(index);
        if (request.receiver) request.result(std::move(facts));
    }
    std::vector<Request> requests;
};

// Records file reveals and copied text; opening folders and URLs does nothing.
class RecordingDesktop final : public DesktopServices {
public:
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    void openFolder(const std::string&) override {}
    void openURL(const std::string&) override {}
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::vector<std::string> revealed;
    std::vector<std::string> copied;
};

// Mouse events sent straight to a widget (no test module in the build).
void mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPoint pos, Qt::MouseButtons held) {
    // The global position is the local one mapped to the screen. `held` is the set of buttons
    // still down after the event, so press passes the button itself and release passes NoButton.
    // sendEvent delivers the event before returning.
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
void press(QWidget* widget, Qt::MouseButton button, QPoint pos) {
    mouse(widget, QEvent::MouseButtonPress, button, pos, button);
}
void release(QWidget* widget, Qt::MouseButton button, QPoint pos) {
    mouse(widget, QEvent::MouseButtonRelease, button, pos, Qt::NoButton);
}
// A move that reports the left button held, which a splitter handle reads as a drag between press
// and release.
void drag(QWidget* widget, QPoint to) { mouse(widget, QEvent::MouseMove, Qt::NoButton, to, Qt::LeftButton); }
void clickAt(QWidget* widget, QPoint pos) {
    press(widget, Qt::LeftButton, pos);
    release(widget, Qt::LeftButton, pos);
}

// Every member has the same start time, so the PID alone tells process keys apart. The attribution
// key is built from the name, so the helpers of all groups share "com.example.helper".
EnrichedProcess member(int32_t pid, const std::string& name, int64_t footprint) {
    EnrichedProcess p;
    p.sample.key = {pid, 1'700'000'000};
    p.sample.name = name;
    p.sample.footprint = footprint;
    p.sample.source = MetricSource::footprint;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.key = "com.example." + name;
    p.attribution.display = name;
    return p;
}

// `count` groups "g0".."gN", largest first, two processes each (PIDs 2k+2 and 2k+3).
LiveOutput roster(int count, int64_t extra = 0) {
    // Group k gets (count − k) MiB plus `extra` for its main process. For roster(60), g0 has 60
    // MiB and g59 has 1 MiB, so the order is g0..g59. Adding the same `extra` to every group
    // changes every figure but not that order.
    LiveOutput out;
    for (int k = 0; k < count; ++k) {
        AppGroup g;
        g.id = "app:g" + std::to_string(k);
        g.name = "Group " + std::to_string(k);
        g.kind = Attribution::Kind::app;
        // For count 60 and k 40: 20 << 20 = 20,971,520 bytes, plus extra.
        const int64_t size = (int64_t{count - k} << 20) + extra;
        g.processes = {member(2 * k + 2, "main" + std::to_string(k), size), member(2 * k + 3, "helper", 1024)};
        g.footprint = size + 1024;
        g.oldestStart = 1'700'000'000;
        out.groups.push_back(g);
    }
    // Two processes per group. roster(61) therefore gives 122, which the verdict card test reads
    // from the machine chips.
    out.processCount = 2 * count;
    out.machine.memTotal = 16ll << 30;
    out.machine.memFree = 8ll << 30;
    out.date = sampleTime;
    return out;
}

class NowViewTest : public testing::Test {
protected:
    // The 60-group roster is put in the fake sampler before the model starts, so the view's first
    // sample already has 60 rows. canManage accepts only even PIDs, which means each group's main
    // process (2k+2) and never its helper (2k+3). The time services return fixed strings, so the
    // header reads "Updated 10:04:05".
    void SetUp() override {
        L10n::setLanguage(AppLanguage::english, false);
        fakes.sampler->last = roster(60);
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        facts = std::make_shared<ManualFacts>();
        desktop = std::make_shared<RecordingDesktop>();
        ProcessViewServices services;
        services.canManage = [](const ProcessSample& s) { return s.pid() % 2 == 0; };
        services.facts = facts;
        services.desktop = desktop;
        services.now = [] { return sampleTime; };
        services.ownUID = 501;
        services.timeOfDay = [](double) { return std::string("10:04:05"); };
        services.dateAndTime = [](int64_t) { return std::string("Nov 14, 22:13"); };
        view = std::make_unique<NowView>(*model, services);
        view->resize(1400, 700);
        view->show();
        QApplication::processEvents();
    }
    // The view is freed before the model is shut down and freed, the same order as in the input
    // page fixture.
    void TearDown() override {
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    // The next live sample, two seconds on.
    void sample(const LiveOutput& output) {
        // Advancing the fake clock by the live pause lets settle() take the next sample.
        // processEvents then delivers the model's queued signals to the view.
        fakes.sampler->last = output;
        fakes.clock->advance(AppModel::livePauseSeconds);
        fakes.settle();
        QApplication::processEvents();
    }
    // Returns −1 for no selection and also for more than one selected row.
    int selectedRow() const {
        const auto rows = view->table()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    QPoint rowPoint(int row) const {
        const QRect rect = view->table()->visualRect(view->tableModel()->index(row, 0));
        return rect.center();
    }
    // Scrolls first because a row outside the viewport has a visual rect the click would miss.
    void click(int row) {
        view->table()->scrollTo(view->tableModel()->index(row, 0));
        clickAt(view->table()->viewport(), rowPoint(row));
        QApplication::processEvents();
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    std::shared_ptr<ManualFacts> facts;
    std::shared_ptr<RecordingDesktop> desktop;
    std::unique_ptr<NowView> view;
};

// The roster draws each owner's badge whole in its fixed column, in both
// languages: "User service" is the widest.
TEST(RosterOwnerColumnTest, EveryOwnerBadgeFitsItsColumn) {
    // The last column is the owner column. Each label needs its text width plus 12 px to fit in
    // that column's ideal width.
    const auto columns = NowPresenter::columns();
    const int width = columns.back().idealWidth;
    const QFontMetrics metrics(Typography::font(TextStyle::caption2, QFont::Medium));
    for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(language, false);
        for (const auto kind : {Attribution::Kind::app, Attribution::Kind::agent, Attribution::Kind::daemon,
                                Attribution::Kind::system, Attribution::Kind::unknown}) {
            const QString label = QString::fromStdString(KindBadgePresenter::kind(kind).label);
            EXPECT_LE(metrics.horizontalAdvance(label) + 12, width) << label.toStdString();
        }
    }
    L10n::setLanguage(AppLanguage::english, false);
}

// Row 40 lies below the first screen of rows, so click() scrolls to it first. The scroll bar is
// then set half way.
TEST_F(NowViewTest, RefreshKeepsSelectionAndScrollPosition) {
    ASSERT_EQ(view->tableModel()->rowCount(), 60);
    click(40);
    ASSERT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g40"));
    QScrollBar* bar = view->table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // The counter is connected after the click, so only writes caused by the refresh would be
    // counted.
    int selectionWrites = 0;
    QObject::connect(&model->live(), &LiveState::selectedGroupIDChanged, [&] { ++selectionWrites; });
    sample(roster(60, 4096));  // every figure changes, the order does not
    EXPECT_EQ(selectedRow(), 40);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(selectionWrites, 0);
    // Row 0 is g0: its 60 MiB, plus the extra 4096, plus the 1024-byte helper.
    EXPECT_EQ(view->tableModel()->rowAt(0).memoryText, Fmt::bytes((int64_t{60} << 20) + 4096 + 1024));
}

TEST_F(NowViewTest, RefreshMovesRowsInPlaceAndKeepsTheSelectedGroup) {
    click(3);
    auto output = roster(60);
    // After the swap, g3 sits at index 1. Erasing index 10 then drops g10, leaving 59 rows.
    std::swap(output.groups[1], output.groups[3]);  // the selected group moves up
    output.groups.erase(output.groups.begin() + 10);
    sample(output);
    EXPECT_EQ(view->tableModel()->rowCount(), 59);
    EXPECT_EQ(view->tableModel()->keyAt(1), std::optional<std::string>("app:g3"));
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g3"));
}

// "Group 7" matches only g7 among g0..g59, so the selected g5 is filtered out of the table. The
// model and the inspector still keep g5.
TEST_F(NowViewTest, FilteredOutSelectionStaysInTheModelAndTheInspector) {
    click(5);
    ASSERT_TRUE(view->isInspectorOpen());
    view->searchField()->setText("Group 7");
    QApplication::processEvents();
    EXPECT_EQ(view->tableModel()->rowCount(), 1);
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g5"));
    ASSERT_NE(view->inspector(), nullptr);
    EXPECT_EQ(view->inspector()->group().id, "app:g5");
    sample(roster(60, 1));
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g5"));
    view->searchField()->clear();
    QApplication::processEvents();
    EXPECT_EQ(selectedRow(), 5);
}

TEST_F(NowViewTest, RightClickOpensTheMenuOfTheRowUnderThePointerWithoutSelectingIt) {
    // Row 2 is selected first. The right button is then pressed and released over row 4, which
    // must not change that selection.
    click(2);
    press(view->table()->viewport(), Qt::RightButton, rowPoint(4));
    release(view->table()->viewport(), Qt::RightButton, rowPoint(4));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g2"));

    // Row 4 is g4 with PIDs 10 and 11. Only 10 passes canManage, so the menu counts 1 process.
    std::unique_ptr<QMenu> menu(view->makeContextMenu(rowPoint(4)));
    ASSERT_TRUE(menu);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Quit app (1 process)");  // only the even PID may be stopped
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Show in File Manager");
    EXPECT_FALSE(actions[2]->isEnabled());

    // Empty space under the only row left: no menu.
    view->searchField()->setText("Group 59");
    // "Group 59" matches only g59. A point 5 px above the viewport's bottom therefore lies below
    // the one row.
    QApplication::processEvents();
    ASSERT_EQ(view->tableModel()->rowCount(), 1);
    EXPECT_EQ(view->makeContextMenu(QPoint(10, view->table()->viewport()->height() - 5)), nullptr);
}

TEST_F(NowViewTest, InspectorOpensClosesAndReopensOnTheSelectedRow) {
    EXPECT_FALSE(view->isInspectorOpen());
    EXPECT_FALSE(view->inspectorPane()->isVisible());
    click(1);
    EXPECT_TRUE(view->isInspectorOpen());
    EXPECT_TRUE(view->inspectorPane()->isVisible());
    // When opened by a click, the pane's width is kept within the pane's minimum and maximum.
    EXPECT_GE(view->inspectorPane()->width(), InspectorPane::minimumWidth);
    EXPECT_LE(view->inspectorPane()->width(), InspectorPane::maximumWidth);
    GroupDetailView* first = view->inspector();
    ASSERT_NE(first, nullptr);

    // Another row: the pane stays open with a new inspector.
    click(2);
    EXPECT_TRUE(view->isInspectorOpen());
    EXPECT_NE(view->inspector(), nullptr);
    EXPECT_EQ(view->inspector()->group().id, "app:g2");

    // Dragged shut by the user.
    QSplitter* splitter = view->splitter();
    // Handle 1 lies between the table and the pane. Dragging it to the splitter's right edge
    // shrinks the pane to nothing.
    QSplitterHandle* handle = splitter->handle(1);
    press(handle, Qt::LeftButton, QPoint(0, 10));
    drag(handle, QPoint(splitter->width(), 10));
    release(handle, Qt::LeftButton, QPoint(splitter->width(), 10));
    QApplication::processEvents();
    ASSERT_FALSE(view->isInspectorOpen());
    EXPECT_FALSE(view->inspectorPane()->isVisible());

    // A click on the row that is still selected opens it again.
    click(2);
    EXPECT_TRUE(view->isInspectorOpen());
    EXPECT_TRUE(view->inspectorPane()->isVisible());
    // After being dragged shut, reopening the pane gives it at least its minimum width again.
    EXPECT_GE(splitter->sizes().value(1), InspectorPane::minimumWidth);

    // Empty space clears the selection and closes the pane.
    view->searchField()->setText("Group 2");
    // "Group 2" leaves g2 and g20–g29. The click near the viewport's bottom is meant to land below
    // those rows.
    QApplication::processEvents();
    clickAt(view->table()->viewport(), QPoint(10, view->table()->viewport()->height() - 5));
    EXPECT_EQ(model->live().selectedGroupID(), std::nullopt);
    EXPECT_FALSE(view->isInspectorOpen());
}

TEST_F(NowViewTest, SelectionFromElsewhereOpensTheInspector) {
    // The selection is written to the live state directly, not through the table, as another page
    // would do it.
    model->live().setSelectedGroupID(std::string("app:g9"));
    QApplication::processEvents();
    EXPECT_TRUE(view->isInspectorOpen());
    EXPECT_EQ(selectedRow(), 9);
    EXPECT_EQ(view->inspector()->group().id, "app:g9");

    // The group leaves the sample: placeholder, the id stays.
    auto output = roster(60);
    // Index 9 holds g9, so the selected group is absent from the new sample.
    output.groups.erase(output.groups.begin() + 9);
    sample(output);
    EXPECT_EQ(view->inspector(), nullptr);
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:g9"));
    EXPECT_TRUE(view->isInspectorOpen());
}

TEST_F(NowViewTest, QuitAlertKeepsItsCopyOfTheGroup) {
    // A copy of g0 taken before any new sample. Its memory is what the alert and the quit target
    // must keep.
    const AppGroup requested = model->live().groups().at(0);
    view->requestQuit(requested);
    QApplication::processEvents();
    QMessageBox* alert = view->quitConfirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Quit Group 0?");
    // g0 has PIDs 2 and 3, and only PID 2 passes canManage, hence "1 process".
    EXPECT_EQ(alert->informativeText(), "This stops 1 process (" + QString::fromStdString(Fmt::bytes(requested.memory())) +
                                            " in total, helpers included). Other apps are not affected.");
    EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
    EXPECT_EQ(alert->escapeButton()->text(), "Cancel");

    // Every group grows by 1 MiB, yet the kept target still reports the memory of the copy.
    sample(roster(60, 1 << 20));
    ASSERT_TRUE(view->quitTarget());
    EXPECT_EQ(view->quitTarget()->memory(), requested.memory());
    EXPECT_EQ(view->quitConfirmation(), alert);
    // Escape answers Cancel and closes the alert, so nothing is quit.
    alert->escapeButton()->click();
}

TEST_F(NowViewTest, UpdatedTextAndSearchPrompt) {
    EXPECT_EQ(view->updatedLabel()->text(), "Updated 10:04:05");
    EXPECT_EQ(view->searchField()->placeholderText(), "Search apps or processes");
}

// Row 0 of g0's process list is main0 (PID 2, 60 MiB) and row 1 is its helper (PID 3).
TEST_F(NowViewTest, ProcessRowMenusConfirmStopAndRestart) {
    click(0);
    GroupDetailView* inspector = view->inspector();
    ASSERT_NE(inspector, nullptr);
    ProcessListModel* rows = inspector->processModel();
    ASSERT_EQ(rows->rowCount(), 2);
    inspector->openRowMenu(1, QPoint(10, 10));
    QMenu* menu = inspector->rowMenu();
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
    // An app's process: nothing starts it again, and the menu says so.
    EXPECT_EQ(texts, (QStringList{"Show details…", "Add note…", "-", "Stop process", "Restart process (stop only)"}));
    // Row 2 does not exist in a two-row list. rowMenu() still returns the earlier menu.
    inspector->openRowMenu(2, QPoint(10, 10));
    EXPECT_EQ(inspector->rowMenu(), menu) << "no menu for a row that is not there";

    // Action 4 is "Restart process (stop only)"; the menu is closed before the confirmation is
    // read.
    menu->actions()[4]->trigger();
    menu->close();
    ASSERT_NE(inspector->confirmation(), nullptr);
    EXPECT_EQ(inspector->confirmation()->text(), "Stop this process without restarting it?");
    EXPECT_EQ(inspector->confirmation()->informativeText(),
              "helper · pid 3\nOwner: helper\n\nNo job manager starts it again, so a restart only stops it.");
    inspector->confirmation()->escapeButton()->click();
    QApplication::processEvents();
    // Row 0 is main0, whose plain stop asks a shorter question.
    inspector->act(ProcessAction::stop, rows->processAt(0));
    ASSERT_NE(inspector->confirmation(), nullptr);
    EXPECT_EQ(inspector->confirmation()->text(), "Stop this process?");
    inspector->confirmation()->escapeButton()->click();

    // Rows are updated in place by the next sample: no reset, and the
    // process keeps its row.
    int resets = 0;
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    const ProcKey first = rows->processAt(0).id();
    sample(roster(60, 2048));
    ASSERT_EQ(view->inspector(), inspector);
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(rows->processAt(0).id(), first);
    // main0's own memory: 60 MiB plus the extra 2048, without the helper's 1024.
    EXPECT_EQ(rows->textsAt(0).memoryText, Fmt::bytes((int64_t{60} << 20) + 2048));
}

// A group of thousands of processes is one list view: a sample that drops,
// adds and reorders processes moves rows in place and keeps the scroll
// position, with no widget per process.
TEST_F(NowViewTest, LargeGroupIsOneListThatFollowsEachSample) {
    // Builds one group of `count` 1 MiB processes with PIDs 1000 + first + n. Reversed puts the
    // highest PID first.
    const auto big = [](int count, int first, bool reversed) {
        LiveOutput out = roster(1);
        AppGroup& g = out.groups[0];
        g.processes.clear();
        g.footprint = 0;
        for (int k = 0; k < count; ++k) {
            const int n = reversed ? count - 1 - k : k;
            g.processes.push_back(member(1000 + first + n, "worker" + std::to_string(first + n), int64_t{1} << 20));
            g.footprint += int64_t{1} << 20;
        }
        out.processCount = count;
        return out;
    };
    sample(big(3000, 0, false));
    click(0);
    GroupDetailView* inspector = view->inspector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->processModel()->rowCount(), 3000);
    // 3000 rows with fewer than 60 child widgets means the rows are not widgets.
    EXPECT_LT(inspector->findChildren<QWidget*>().size(), 60) << "no widget per process";
    QScrollBar* bar = inspector->processList()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    int resets = 0;
    QObject::connect(inspector->processModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // PIDs 1000–1009 end and 4000–4009 start. Reversed, row 0 is n = 2999, so PID 1000 + 10 + 2999
    // = 4009, and row 2999 is PID 1010.
    sample(big(3000, 10, true));  // ten ended, ten new, order reversed
    ASSERT_EQ(view->inspector(), inspector);
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(inspector->processModel()->rowCount(), 3000);
    EXPECT_EQ(inspector->processModel()->processAt(0).pid(), 1000 + 10 + 2999);
    EXPECT_EQ(inspector->processModel()->processAt(2999).pid(), 1010);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(NowViewTest, DetailSheetDropsStaleReadingsAndCountsOpenFiles) {
    click(0);
    GroupDetailView* inspector = view->inspector();
    ASSERT_NE(inspector, nullptr);
    inspector->act(ProcessAction::details, inspector->processModel()->processAt(0));
    ProcessDetailView* sheet = inspector->detailSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(facts->requests.size(), 1u);
    // load() makes a second request. From now on only an answer to request 1 may fill the sheet.
    sheet->load();  // asks again: the first answer is now stale
    ASSERT_EQ(facts->requests.size(), 2u);

    std::vector<std::string> files;
    // 80 paths, /data/file100 to /data/file179. The sheet reports the count and shows the first
    // 50.
    for (int i = 0; i < 80; ++i) files.push_back("/data/file" + std::to_string(100 + i));
    facts->answer(0, ProcessFacts::make({"stale"}, std::nullopt, {"/stale"}, 1));
    EXPECT_FALSE(sheet->loaded());
    facts->answer(1, ProcessFacts::make({"/bin/main0", "--flag"}, "/srv", files, 9));
    ASSERT_TRUE(sheet->loaded());
    QApplication::processEvents();
    auto* count = sheet->findChild<QLabel*>("filesCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), "80 paths (showing first 50)");
    EXPECT_NE(sheet->summary().find("cmd: /bin/main0 --flag"), std::string::npos);

    // A sheet closed before its reading answers is gone; the answer goes nowhere.
    inspector->act(ProcessAction::details, inspector->processModel()->processAt(1));
    ProcessDetailView* second = inspector->detailSheet();
    ASSERT_NE(second, nullptr);
    second->close();
    // Delivers the pending deferred deletions, so the closed sheet is destroyed before its request
    // is answered.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The last request's receiver is gone, so ManualFacts skips the callback. Nothing must crash.
    facts->answer(facts->requests.size() - 1, ProcessFacts{});
}

// One sample publishes the machine, the verdict and the process count in
// turn: the card takes them once, and a sample that changes nothing shown
// leaves it undrawn.
TEST_F(NowViewTest, VerdictCardTakesEachSampleOnce) {
    VerdictCard* card = view->verdictCard();
    // Pending paints are flushed before counting starts, so only paints caused by the samples
    // below are counted.
    test::PaintCounter::settle();
    test::PaintCounter counter(*card);
    const int renders = card->renders();
    // roster(60) repeats the sample the view already shows. Nothing shown changes, so there is no
    // render and no paint.
    sample(roster(60));
    test::PaintCounter::settle();
    EXPECT_EQ(card->renders(), renders);
    EXPECT_EQ(counter.paints(*card), 0);

    LiveOutput next = roster(61);
    next.machine.cpuBusy = 37;
    sample(next);
    test::PaintCounter::settle();
    EXPECT_EQ(card->renders(), renders + 1);
    // The third machine chip shows the process count: 2 × 61 groups = 122.
    EXPECT_EQ(card->machineChips()[2]->content().value, "122");
    EXPECT_GE(counter.paints(*card), 1);
}

// The time of the latest sample changes on every sample, and the room it
// needs does not: the label is redrawn, and nothing is laid out again.
TEST_F(NowViewTest, ANewSampleTimeRedrawsOnlyItsLabel) {
    // A second page whose time text follows the sample's seconds. sampleTime leaves 0 after % 60
    // ("10:04:00"), and sampleTime + 7 leaves 7 ("10:04:07").
    ProcessViewServices services;
    services.now = [] { return sampleTime; };
    services.timeOfDay = [](double at) {
        const int second = static_cast<int>(at) % 60;
        return std::string("10:04:") + (second < 10 ? "0" : "") + std::to_string(second);
    };
    NowView page(*model, services);
    page.resize(1400, 700);
    page.show();
    test::PaintCounter::settle();
    test::PaintCounter counter(page);

    LiveOutput next = roster(60);
    next.date = sampleTime + 7;
    sample(next);
    test::PaintCounter::settle();
    EXPECT_EQ(page.updatedLabel()->text(), "Updated 10:04:07");
    EXPECT_GE(counter.paints(*page.updatedLabel()), 1);
    // The new text has the same width as the old one, so the page needs no new layout, only a
    // repaint of the label.
    EXPECT_EQ(counter.layouts(page), 0);

    // A wider text gets the room it needs.
    services.timeOfDay = [](double) { return std::string("10:04:07 in the evening"); };
    // A fresh page from the same model, whose time text is longer than the fixed-width one above.
    NowView wider(*model, services);
    wider.resize(1400, 700);
    wider.show();
    test::PaintCounter::settle();
    EXPECT_GE(wider.updatedLabel()->width(),
              wider.updatedLabel()->fontMetrics().horizontalAdvance("Updated 10:04:07 in the evening"));
}

}  // namespace
}  // namespace quarn
