#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/pages/thermal/HeatTableModel.h"
#include "app/ui/pages/thermal/ThermalView.h"

namespace quarn {
namespace {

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
        fakes.store->energy = {usage("Firefox", 0.6, 10), usage("QuarnAgent", 0.3, 1), usage("bash", 0.1, 40)};
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        view = std::make_unique<ThermalView>(*model);
        view->resize(1000, 900);
        view->show();
        fakes.settle();
    }
    void TearDown() override {
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
    }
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
    EXPECT_EQ(names(), (QStringList{"Firefox", "bash"}));
    EXPECT_EQ(view->cards()[4]->content().value, "0.30 Wh");
    EXPECT_EQ(view->cards()[3]->content().value, "0.70 Wh");
    view->includeSelfBox()->setChecked(true);
    EXPECT_EQ(names(), (QStringList{"Firefox", "QuarnAgent", "bash"}));
    EXPECT_EQ(view->cards()[3]->content().value, "1.00 Wh");

    view->table()->horizontalHeader()->setSortIndicator(static_cast<int>(HeatColumn::cpuAvg), Qt::DescendingOrder);
    EXPECT_EQ(names(), (QStringList{"bash", "Firefox", "QuarnAgent"}));
    // The verdict still names the model's first row.
    EXPECT_TRUE(view->verdictText().startsWith("Firefox consumed"));
}

TEST_F(ThermalViewTest, LinuxSignalsTakeTheUnknownPaths) {
    EXPECT_EQ(view->cards()[0]->content().value, "Unknown");
    EXPECT_EQ(view->cards()[1]->content().value, "Off");
    EXPECT_EQ(view->cards()[2]->content().value, "\u2014");
}

}  // namespace
}  // namespace quarn
