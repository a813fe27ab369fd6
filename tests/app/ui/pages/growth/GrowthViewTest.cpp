// What only the widgets can show: a refresh keeps the table's selection and
// scroll position, a window change drops the selection through the model,
// the picker follows the model, the Docker card reads nothing by itself.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/pages/growth/DockerImpactCard.h"
#include "app/ui/pages/growth/GrowthDetail.h"
#include "app/ui/pages/growth/GrowthTableModel.h"
#include "app/ui/pages/growth/GrowthView.h"

namespace quarn {
namespace {

constexpr double now = 1'700'000'000.0;

// Builds a row whose pid is 1000 plus the id. The process started two hours before `now` and was
// sampled from 7000 to 30 seconds before it. Memory goes from 100 MiB to 100 MiB plus `grewBy`
// bytes; for example, grower(3, 2 << 20) gives pid 1003 growing from 100 MiB to 102 MiB.
GrowthRow grower(int64_t id, int64_t grewBy, std::string name = "worker") {
    GrowthRow row;
    row.id = id;
    row.pid = static_cast<int32_t>(1000 + id);
    row.name = std::move(name);
    row.startedAt = static_cast<int64_t>(now) - 7200;
    row.firstTS = static_cast<int64_t>(now) - 7000;
    row.lastTS = static_cast<int64_t>(now) - 30;
    row.firstMemory = 100 << 20;
    row.lastMemory = row.firstMemory + grewBy;
    row.sampleCount = 100;
    return row;
}

// Largest growth first, as the store orders them.
std::vector<GrowthRow> growers(int count, int64_t firstID = 1) {
    std::vector<GrowthRow> rows;
    // Row k gets id firstID + k and grows by (count - k) MiB, so growers(60) runs from id 1 at 60
    // MiB down to id 60 at 1 MiB, and table row r holds id r + 1.
    for (int k = 0; k < count; ++k) rows.push_back(grower(firstID + k, int64_t{count - k} << 20));
    return rows;
}

class GrowthViewTest : public testing::Test {
protected:
    void SetUp() override {
        // The rows are in the fake store before the model starts, so its first read already finds
        // all 60.
        fakes.store->growthRows = growers(60);
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        // Settling after start lets the model's first load land before the view is built on it.
        fakes.settle();
        // These day counts become the picker's segments, whose labels the window test checks.
        view = std::make_unique<GrowthView>(*model, std::vector<int64_t>{1, 3, 7, 14, 30}, 1800.0);
        // A shown, sized view lays the table out, so its vertical scroll bar has a range to scroll
        // in.
        view->resize(1300, 600);
        view->show();
        fakes.settle();
    }
    void TearDown() override {
        // The view was built on `*model`, so it goes before the model shuts down.
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    int selectedTableRow() const {
        const auto rows = view->table()->selectionModel()->selectedRows();
        // Gives -1 both when nothing is selected and when more than one row is.
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    void refresh() {
        // The model rereads the store; settling then carries the new rows into the table model and
        // the view.
        model->history().refreshHistory();
        fakes.settle();
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<GrowthView> view;
};

TEST_F(GrowthViewTest, RefreshKeepsSelectionAndScroll) {
    ASSERT_EQ(view->tableModel()->rowCount(), 60);
    // Row 40 holds id 41, by the ordering of growers().
    view->table()->selectRow(40);
    fakes.settle();
    ASSERT_EQ(model->history().selectedGrowthID(), 41);
    EXPECT_TRUE(view->showsInspector());
    auto* bar = view->table()->verticalScrollBar();
    // Halfway down, so the check after the refresh can tell a kept position from a reset to the
    // top.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0);

    // New figures for every row, two rows swap places, one leaves, one arrives at the bottom.
    auto rows = growers(60);
    for (auto& row : rows) row.lastMemory += 4096;
    std::swap(rows[3], rows[4]);
    // Index 10 holds id 11, which sits above id 41. The swap at 3 and 4 leaves the count above it
    // unchanged, so id 41 moves from row 40 to row 39.
    rows.erase(rows.begin() + 10);
    // Id 500 grows by one byte, the least of all, so it sorts to the bottom.
    rows.push_back(grower(500, 1));
    fakes.store->growthRows = rows;
    refresh();

    EXPECT_EQ(model->history().selectedGrowthID(), 41);
    ASSERT_EQ(selectedTableRow(), 39);  // one row above it left
    EXPECT_EQ(view->tableModel()->keyAt(selectedTableRow()), 41);
    EXPECT_EQ(bar->value(), scrolled);
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->rowID(), 41);
}

TEST_F(GrowthViewTest, SelectedRowLeavingKeepsTheModelsSelection) {
    view->table()->selectRow(2);
    fakes.settle();
    // Row 2 holds id 3, and the erase below removes exactly that row.
    ASSERT_EQ(model->history().selectedGrowthID(), 3);
    auto rows = growers(60);
    rows.erase(rows.begin() + 2);
    fakes.store->growthRows = rows;
    refresh();
    // The refresh never writes "none" back; the pane says to select a process.
    EXPECT_EQ(model->history().selectedGrowthID(), 3);
    EXPECT_EQ(selectedTableRow(), -1);
    // The inspector pane stays open with no detail in it, because the model still names id 3.
    EXPECT_TRUE(view->showsInspector());
    EXPECT_EQ(view->detail(), nullptr);
}

TEST_F(GrowthViewTest, WindowChangeDropsTheSelectionThroughTheModel) {
    EXPECT_EQ(view->picker()->labels(), (QStringList{"1 day", "3 days", "7 days", "14 days", "30 days"}));
    // The picker opens on the 7-day segment before anything is clicked.
    EXPECT_EQ(view->picker()->selected(), 7);
    view->table()->selectRow(5);
    fakes.settle();
    ASSERT_TRUE(model->history().selectedGrowthID());
    // The store's call count is taken here, so the check at the end proves the window change read
    // the store again.
    const auto growthReads = fakes.store->calls.size();

    // Segment 3 of {1, 3, 7, 14, 30} is the 14-day window.
    view->picker()->clickSegment(3);
    fakes.settle();
    EXPECT_EQ(model->history().growthDays(), 14);
    EXPECT_EQ(view->picker()->selected(), 14);
    EXPECT_FALSE(model->history().selectedGrowthID());
    EXPECT_EQ(selectedTableRow(), -1);
    EXPECT_FALSE(view->showsInspector());
    EXPECT_GT(fakes.store->calls.size(), growthReads);
}

TEST_F(GrowthViewTest, PickerShowsOnlyTheModelsChoice) {
    // A click asks the model; until it publishes, the segments stay put.
    WindowPicker picker;
    // This picker stands alone with no model, so nothing ever answers its `chosen` signal with
    // setSelected.
    picker.setOptions({{"1 day", 1}, {"7 days", 7}});
    picker.setSelected(7);
    std::vector<qint64> asked;
    QObject::connect(&picker, &WindowPicker::chosen, [&](qint64 value) { asked.push_back(value); });
    // The click only emits 1; the selection stays on 7 because no one calls setSelected.
    picker.clickSegment(0);
    EXPECT_EQ(asked, std::vector<qint64>{1});
    EXPECT_EQ(picker.selected(), 7);
    // One checkable button per option; the loop finds which of them is checked.
    const auto buttons = picker.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    int checked = -1;
    for (int k = 0; k < buttons.size(); ++k) {
        if (buttons[k]->isChecked()) checked = k;
    }
    EXPECT_EQ(buttons[checked]->text(), "7 days");
}

TEST_F(GrowthViewTest, OnlyGrowingRowsAndTheEmptyHint) {
    EXPECT_FALSE(view->showsEmptyHint());
    // One row grows by 0 bytes and the other shrinks by 5, so neither counts as growing and the
    // table ends up empty.
    fakes.store->growthRows = {grower(1, 0), grower(2, -5)};
    refresh();
    EXPECT_EQ(view->tableModel()->rowCount(), 0);
    EXPECT_TRUE(view->showsEmptyHint());
}

TEST_F(GrowthViewTest, SelectionLoadsTheSeriesOfTheWindow) {
    // Two samples for instance 4, at 100 MiB and 120 MiB, taken 600 and 60 seconds before `now`.
    fakes.store->seriesByInstance[4] = {{static_cast<int64_t>(now) - 600, 100 << 20, 0},
                                        {static_cast<int64_t>(now) - 60, 120 << 20, 0}};
    // Row 3 holds id 4, the instance whose series was stored above.
    view->table()->selectRow(3);
    fakes.settle();
    ASSERT_EQ(model->history().selectedGrowthID(), 4);
    EXPECT_EQ(model->history().series().size(), 2u);
    const auto& arguments = fakes.store->arguments;
    // The fake store logs each read as a (kind, id) pair, so this finds the series read for id 4.
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), std::pair<std::string, int64_t>{"series", 4}),
              arguments.end());
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_TRUE(view->detail()->content().memoryChart);
    // A plain "worker" row gets no Docker card.
    EXPECT_FALSE(view->detail()->dockerCard()->isVisibleTo(view->detail()));
}

TEST_F(GrowthViewTest, DockerCardReadsOnlyWhenAsked) {
    auto rows = growers(3);
    rows[0].name = "com.apple.Virtualization.VirtualMachine";
    fakes.store->growthRows = rows;
    refresh();
    // Scans are counted before selecting, so the next check can see that showing the card alone
    // scans nothing.
    const int scansBefore = *fakes.dockerScans;
    view->table()->selectRow(0);
    fakes.settle();
    ASSERT_NE(view->detail(), nullptr);
    auto* card = view->detail()->dockerCard();
    EXPECT_TRUE(card->isVisibleTo(view->detail()));
    EXPECT_EQ(*fakes.dockerScans, scansBefore);  // showing the card reads nothing
    // Only the card's own refresh button triggers a scan, and the breakdown appears after that one
    // scan.
    card->refreshButton()->click();
    fakes.settle();
    EXPECT_EQ(*fakes.dockerScans, scansBefore + 1);
    EXPECT_TRUE(card->content().showBreakdown);
}

// Docker's engine gets the engine card, without a VM footprint row; the
// engine's port proxy, whose name also holds "docker", gets no card.
TEST_F(GrowthViewTest, TheEngineGetsTheEngineCardItsProxyNone) {
    auto rows = growers(3);
    // Row 0, the largest grower, is the engine. Row 1 is the proxy, whose name and service label
    // both contain "docker".
    rows[0].name = "dockerd";
    rows[1].name = "docker-proxy";
    rows[1].launchdLabel = "docker.service";
    fakes.store->growthRows = rows;
    refresh();
    view->table()->selectRow(0);
    fakes.settle();
    ASSERT_NE(view->detail(), nullptr);
    auto* card = view->detail()->dockerCard();
    EXPECT_TRUE(card->isVisibleTo(view->detail()));
    EXPECT_EQ(card->content().heading, "Docker Engine");
    EXPECT_FALSE(card->content().footprint);
    const auto labels = card->findChildren<QLabel*>();
    // No label on the engine card mentions a VM.
    EXPECT_TRUE(std::none_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().contains(QStringLiteral("VM"));
    }));

    view->table()->selectRow(1);
    fakes.settle();
    // Selecting the proxy row hides the card again.
    EXPECT_FALSE(view->detail()->dockerCard()->isVisibleTo(view->detail()));
}

}  // namespace
}  // namespace quarn
