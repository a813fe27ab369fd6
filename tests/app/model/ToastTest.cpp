// Toasts: every toast publishes with a new id and is cleared 2.8 s later
// only when the toast shown then has the same text.
#include "ModelTestSupport.h"
#include "SignalLog.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"

namespace quarn::test {
namespace {

using ToastTest = ModelTest;

TEST_F(ToastTest, NewerToastWithAnotherTextOutlivesTheOlderTimer) {
    create();
    model->showToast("Stopped Safari");
    advance(1);
    model->showToast("Note saved", true);
    advance(1.8);  // 2.8 s after the first
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, "Note saved");
    EXPECT_TRUE(model->toast()->isError);
    advance(0.99);
    EXPECT_TRUE(model->toast());
    advance(0.01);  // 2.8 s after the second
    EXPECT_FALSE(model->toast());
}

TEST_F(ToastTest, SameTextAgainIsClearedByTheFirstTimer) {
    create();
    SignalLog log(*model);
    model->showToast("Collector stopped");
    const QUuid first = model->toast()->id;
    advance(1);
    model->showToast("Collector stopped");
    EXPECT_NE(model->toast()->id, first);  // a new id restarts the animation
    EXPECT_EQ(log.count("toast"), 2);
    advance(1.79);
    EXPECT_TRUE(model->toast());
    advance(0.01);
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(log.count("toast"), 3);
    advance(5);
    EXPECT_EQ(log.count("toast"), 3);  // the second timer finds nothing to clear
}

TEST_F(ToastTest, SelectionSettersPublishOnlyRealChanges) {
    create();
    SignalLog log(*model);
    model->live().setSelectedGroupID(std::string("app:Safari"));
    model->live().setSelectedGroupID(std::string("app:Safari"));
    model->history().setSelectedGrowthID(std::nullopt);
    model->history().setSelectedGrowthID(4);
    model->history().setSelectedGrowthID(4);
    EXPECT_EQ(log.count("selectedGroupID"), 1);
    EXPECT_EQ(log.count("selectedGrowthID"), 1);
}

TEST_F(ToastTest, SelectedGroupFollowsTheLatestSample) {
    fakes.sampler->script = {output({"Safari", "Mail"}), output({"Mail"})};
    create();
    model->live().setSelectedGroupID(std::string("app:Safari"));
    model->live().refreshLive(false);
    fakes.settle();
    ASSERT_TRUE(model->live().selectedGroup());
    EXPECT_EQ(model->live().selectedGroup()->name, "app:Safari");
    model->live().refreshLive(false);
    fakes.settle();
    EXPECT_FALSE(model->live().selectedGroup());
    EXPECT_EQ(model->live().selectedGroupID(), std::optional<std::string>("app:Safari"));
}

}  // namespace
}  // namespace quarn::test
