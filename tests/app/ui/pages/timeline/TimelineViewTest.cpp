/*
 * Tests the timeline board against fake services. Each test fills the fake store first and only
 * then calls start(), which builds and starts the model and shows the view. The tests check the
 * chart and its legend, the incident cards, the window picker's selection, and that picking a
 * window changes the model's day count.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/chart/Chart.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/pages/timeline/IncidentCard.h"
#include "app/ui/pages/timeline/TimelineView.h"

namespace quarn {
namespace {

class TimelineViewTest : public testing::Test {
protected:
    void start() {
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        view = std::make_unique<TimelineView>(*model);
        view->resize(1100, 800);
        view->show();
        fakes.settle();
    }
    void TearDown() override {
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TimelineView> view;
};

TEST_F(TimelineViewTest, ChartWithTwoLegendEntriesAndIncidentCards) {
    const auto now = static_cast<int64_t>(fakes.clock->now());
    for (int k = 0; k < 100; ++k) {
        MachinePoint p;
        // One point per hour for 100 hours, from 6 days ago (now - 518'400) up to now - 162'000,
        // with 6 GiB used and 1 GiB of swap.
        p.ts = now - 6 * 86'400 + k * 3600;
        p.memUsed = int64_t{6} << 30;
        p.swapUsed = int64_t{1} << 30;
        fakes.store->timelinePoints.push_back(p);
    }
    Incident incident;
    incident.start = now - 86'400;
    incident.minutes = 3;
    incident.peakPressure = 4;
    fakes.store->incidentList = {incident, incident};
    // The second incident starts an hour before the first, so the two are distinct. Two chart
    // rules and two cards are expected.
    fakes.store->incidentList[1].start -= 3600;
    start();
    EXPECT_TRUE(view->showsChart());
    EXPECT_EQ(view->chart()->legendEntries(), (QStringList{"Used memory", "swap"}));
    EXPECT_EQ(view->chart()->data().rules.size(), 2u);
    EXPECT_EQ(view->findChildren<IncidentCard*>().size(), 2);
    EXPECT_EQ(view->picker()->selected(), 7);
}

TEST_F(TimelineViewTest, EmptyHistoryShowsTheHint) {
    start();
    EXPECT_FALSE(view->showsChart());
    EXPECT_TRUE(view->findChildren<IncidentCard*>().isEmpty());
}

TEST_F(TimelineViewTest, PickerAsksTheModel) {
    start();
    // Picking segment 0 must set the model to 1 day, and the picker must then show 1.
    view->picker()->clickSegment(0);
    fakes.settle();
    EXPECT_EQ(model->history().timelineDays(), 1);
    EXPECT_EQ(view->picker()->selected(), 1);
}

}  // namespace
}  // namespace quarn
