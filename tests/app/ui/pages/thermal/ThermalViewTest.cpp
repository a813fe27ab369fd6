/*
 * Tests the thermal board against fake services. The fixture fills the store with three apps'
 * energy use and builds the board, by default for a platform that measures per-process energy. The
 * tests check the table rows and their order, the summary cards, the checkbox that adds the app's
 * own row, and the fallbacks when no heat signal can be read. Others feed heat signals and a
 * compositor group through a live refresh, check the board's refresh timer, and check the text
 * shown when energy is not measured.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <tuple>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/pages/thermal/ThermalTableModel.h"
#include "app/ui/pages/thermal/ThermalView.h"

namespace quarn {
namespace {

// Uses the name as the key and fixes the sample count at 5.
EnergyUsage usage(std::string name, double wh, double cpu) {
    EnergyUsage u;
    u.key = name;
    u.name = std::move(name);
    u.energyWh = wh;
    u.cpuAvg = cpu;
    u.samples = 5;
    return u;
}

class ThermalViewTest : public testing::Test {
protected:
    void SetUp() override {
        // Firefox 0.6 Wh at 10% CPU, QuarnAgent 0.3 Wh at 1% and bash 0.1 Wh at 40%. The sums and
        // sort orders checked below come from these numbers.
        fakes.store->energy = {usage("Firefox", 0.6, 10), usage("QuarnAgent", 0.3, 1), usage("bash", 0.1, 40)};
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        build(true);
    }
    // A board on a platform that bills energy to processes, or (false) on one that does not.
    void build(bool energyMeasured) {
        // Can be called again after view.reset(), so a test can rebuild the board with the other
        // energyMeasured value or with changed fakes.
        view = std::make_unique<ThermalView>(*model, energyMeasured);
        view->resize(1000, 900);
        view->show();
        fakes.settle();
    }
    void TearDown() override {
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
    }
    // Reads column 0 of every row in the table model's row order.
    QStringList names() const {
        QStringList out;
        for (int k = 0; k < view->tableModel()->rowCount(); ++k) {
            out.append(view->tableModel()->index(k, 0).data().toString());
        }
        return out;
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ThermalView> view;
};

TEST_F(ThermalViewTest, OwnRowToggleAndSorting) {
    // QuarnAgent's row starts hidden. Card 4 holds its 0.30 Wh, and card 3 holds the shown total,
    // 0.6 + 0.1 = 0.70 Wh. Checking the box raises the total to 1.00 Wh.
    EXPECT_EQ(names(), (QStringList{"Firefox", "bash"}));
    EXPECT_EQ(view->cards()[4]->content().value, "0.30 Wh");
    EXPECT_EQ(view->cards()[3]->content().value, "0.70 Wh");
    view->includeSelfBox()->setChecked(true);
    EXPECT_EQ(names(), (QStringList{"Firefox", "QuarnAgent", "bash"}));
    EXPECT_EQ(view->cards()[3]->content().value, "1.00 Wh");

    // Sorting by average CPU, highest first, gives bash (40), Firefox (10), QuarnAgent (1).
    view->table()->horizontalHeader()->setSortIndicator(static_cast<int>(HeatColumn::cpuAvg), Qt::DescendingOrder);
    EXPECT_EQ(names(), (QStringList{"bash", "Firefox", "QuarnAgent"}));
    // The verdict still names the model's first row.
    EXPECT_TRUE(view->verdictText().startsWith("Firefox consumed"));
}

TEST_F(ThermalViewTest, NothingReadableTakesTheUnknownPaths) {
    // With the fakes left as they are, the thermal card reads "Unknown" and the next two cards
    // show an em dash.
    EXPECT_EQ(view->cards()[0]->content().value, "Unknown");
    EXPECT_EQ(view->cards()[1]->content().value, "\u2014") << "no source says whether power is saved";
    EXPECT_EQ(view->cards()[2]->content().value, "\u2014");
}

// Showing the board reads the heat signals, and they land in the cards; the
// busiest compositor process of the latest sample gives the compositor card.
TEST_F(ThermalViewTest, HeatSignalsAndTheCompositorFillTheCards) {
    // The board reads heat signals when it is shown, so the old view is dropped before the fakes
    // change and a new one is built after them.
    view.reset();
    fakes.power->thermal = thermal_level::critical;
    fakes.powerProfiles->profile = "power-saver";
    AppGroup display;
    display.id = "system:system:other";
    // Of the two compositor processes, gnome-shell at 31% is the busiest, so its 31.0% is expected
    // on card 2.
    for (const auto& [pid, name, cpu] : {std::tuple{30, "Xwayland", 3.0}, std::tuple{31, "gnome-shell", 31.0}}) {
        EnrichedProcess process;
        process.sample.key = ProcKey{pid, 1'700'000'000};
        process.sample.name = name;
        process.sample.cpuPercent = cpu;
        display.processes.push_back(process);
    }
    fakes.sampler->last.groups = {display};
    model->live().refreshLive(false);
    fakes.settle();
    build(true);
    EXPECT_EQ(view->cards()[0]->content().value, "Critical");
    EXPECT_EQ(view->cards()[1]->content().value, "On");
    EXPECT_EQ(view->cards()[2]->content().value, "31.0%");
    EXPECT_TRUE(view->verdictText().startsWith("The computer is thermally throttled"));

    // While shown the board reads again every few seconds.
    auto* timer = view->findChild<QTimer*>(QStringLiteral("heatRefresh"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    fakes.power->thermal = thermal_level::nominal;
    // The timer's timeout is invoked directly, so the test gets a second reading without waiting a
    // full interval.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    fakes.settle();
    EXPECT_EQ(view->cards()[0]->content().value, "Nominal");
    view->hide();
    EXPECT_FALSE(timer->isActive());
}

// Where no energy is billed to processes, the board says so instead of
// asking the user to wait for history that never comes.
TEST_F(ThermalViewTest, WithoutMeasuredEnergyTheEmptyTableSaysSo) {
    // The store is emptied and energy reloaded before building, so the table has no rows when the
    // unmeasured board is shown.
    fakes.store->energy.clear();
    model->history().loadEnergyUsage(1);
    fakes.settle();
    build(false);
    EXPECT_EQ(view->tableModel()->rowCount(), 0);
    EXPECT_EQ(view->cards()[3]->content().value, "Not measured");
    const auto labels = view->findChildren<QLabel*>();
    const bool saysSo = std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        // The label must be visible within its window, not merely exist.
        return label->isVisibleTo(label->window()) &&
               label->text().startsWith("This system keeps no per-process energy counter, so Quarn measures");
    });
    EXPECT_TRUE(saysSo);
    for (const QLabel* label : labels) {
        EXPECT_FALSE(label->text().contains("Leave Quarn running")) << label->text().toStdString();
    }
}

}  // namespace
}  // namespace quarn
