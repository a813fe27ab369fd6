// What only the widgets can show: the scan runs off the GUI thread and its
// result lands in the cards, the tap table and the header's time; the loop
// re-arms every 5 s while the page is shown and stops when it is hidden;
// each scan reads the heat signals again.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/pages/input/InputHealthView.h"
#include "app/ui/pages/input/QtDisplaySource.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Builds a tap that only its pid and active flag tell apart; the event mask sets bit 10 alone.
// With one active and one inactive tap, the warning starts "1 ACTIVE event taps", so only active
// taps are counted there.
EventTapInfo tap(int32_t pid, bool active) {
    EventTapInfo made;
    made.pid = pid;
    made.name = "tapper";
    made.active = active;
    made.enabled = true;
    made.eventBits = 1ull << 10;
    made.point = "Session";
    return made;
}

// Nothing is built in SetUp. Each test first fills `result` and the fake power signals, and then
// calls build(), so the model and view start from that state.
class InputHealthViewTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    // The view is freed first, while the model it was built on still exists; the model is then
    // shut down with no wait before it is freed too.
    void TearDown() override {
        view.reset();
        if (model) model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    // The model is started and settled before the wall clock is set, so the header's time comes
    // from this clock. The scan function captures shared pointers, not the fixture. A scan
    // therefore counts into `scans` and returns whatever `result` holds at the moment it runs.
    void build() {
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        fakes.clock->setWall(1'700'000'000.0);  // 22:13:20 UTC
        auto calls = scans;
        auto answer = result;
        view = std::make_unique<InputHealthView>(*model, [calls, answer](const DisplaySource&) {
            ++*calls;
            return *answer;
        });
        view->resize(1000, 700);
    }

    FakeModelServices fakes;
    // Atomic because the scan function increments it on the worker thread while the test reads it
    // on the GUI thread.
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<InputHealthView::ScanResult> result = std::make_shared<InputHealthView::ScanResult>();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<InputHealthView> view;
};

TEST_F(InputHealthViewTest, BeforeTheFirstScanTheHeaderShowsTheFarPastAndNoTaps) {
    build();
    view->show();
    // fakes.settle() has not run since show(), so no scan has reached the view. The header shows
    // wall time zero as 00:00:00, and the display card shows a count of zero.
    EXPECT_EQ(*scans, 0) << "the scan waits for the worker";
    EXPECT_EQ(view->updatedText(), "Updated 00:00:00");
    EXPECT_EQ(view->cards().at(3)->content().value, "0\u00D7");
    EXPECT_FALSE(view->showsTapTable());
    EXPECT_EQ(view->warningTexts().size(), 1u) << "the all-clear line";
}

TEST_F(InputHealthViewTest, AScanFillsCardsTableAndTimeAndTheLoopFollowsVisibility) {
    result->display = DisplayInfo{2, 59.94, 2560, 1440};
    result->taps = {tap(10, true), tap(11, false)};
    build();
    view->show();
    fakes.settle();
    EXPECT_EQ(*scans, 1);
    // 59.94 Hz is shown rounded to 60 Hz, followed by the display count of 2.
    EXPECT_EQ(view->cards().at(3)->content().value, "60 Hz \u00B7 2\u00D7");
    EXPECT_TRUE(view->showsTapTable());
    EXPECT_EQ(view->updatedText(), "Updated 22:13:20");
    ASSERT_EQ(view->warningTexts().size(), 1u);
    EXPECT_TRUE(view->warningTexts().front().startsWith("1 ACTIVE event taps"));

    // The timer is found by its object name. It is already running at the 5000 ms period after the
    // first scan.
    auto* loop = view->findChild<QTimer*>(QStringLiteral("scanLoop"));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->isActive());
    EXPECT_EQ(loop->interval(), 5000);

    view->refresh();
    fakes.settle();
    EXPECT_EQ(*scans, 2) << "Refresh scans once more";
    EXPECT_TRUE(loop->isActive());

    // Hiding the view stops the timer at once, with no settle needed.
    view->hide();
    EXPECT_FALSE(loop->isActive());
    EXPECT_FALSE(view->isLooping());
}

// Each scan also reads the heat signals again, and the cards and warnings follow.
TEST_F(InputHealthViewTest, EachScanReadsTheHeatSignals) {
    // Set before build() so the very first scan reads a serious thermal level and low-power mode.
    fakes.power->thermal = thermal_level::serious;
    fakes.power->lowPower = true;
    build();
    view->show();
    fakes.settle();
    EXPECT_EQ(fakes.power->thermalReads, 1);
    EXPECT_EQ(view->cards().at(1)->content().value, "Serious");
    EXPECT_EQ(view->cards().at(2)->content().value, "On");
    const auto warnings = view->warningTexts();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const QString& text) {
        return text == "The computer is thermally throttled; input can lag until it cools down.";
    }));

    // With no thermal reading the card shows "Unknown". The read count rising to 2 shows that each
    // scan reads the signal again instead of keeping the earlier value.
    fakes.power->thermal.reset();
    view->refresh();
    fakes.settle();
    EXPECT_EQ(fakes.power->thermalReads, 2);
    EXPECT_EQ(view->cards().at(1)->content().value, "Unknown");
}

// Uses the real screens of the running application, so the test needs at least one screen with a
// non-zero size.
TEST_F(InputHealthViewTest, DisplaysComeFromTheAppScreens) {
    const auto source = QtDisplaySource::capture();
    const auto info = DisplayScanner::scan(source);
    EXPECT_GE(info.count, 1);
    EXPECT_GT(info.mainWidth, 0);
    EXPECT_GT(info.mainHeight, 0);
}

}  // namespace
}  // namespace quarn
