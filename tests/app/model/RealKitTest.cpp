// The model over real parts: a real Store in a temporary file behind the
// history thread, and the real live sampler of this machine behind the
// live thread. Only the loop's pause is driven by hand.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

#include "ModelTestSupport.h"
#include "app/model/HistoryLoader.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveSampler.h"
#include "app/model/LiveState.h"
#include "app/model/SerialExecutor.h"
#include "kit/store/Store.h"
#include "platform/Identity.h"
#include "testlib/TestSupport.h"

namespace quarn::test {
namespace {

// Lets the event loop deliver results (and the fakes' manual executors
// run) until `done` holds, or a generous limit passes, which then fails
// the expectation that follows.
template <typename Done>
bool waitFor(const FakeModelServices& fakes, Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        fakes.settle();
        std::this_thread::yield();
    }
    return done();
}

// Two collector ticks of one growing process, a minute apart.
void seed(const std::filesystem::path& database) {
    Store store(database);
    const int64_t now = Clock::system().nowSeconds();
    EnrichedProcess grower = process(4321, "grower", 100 << 20);
    MachineSample machine;
    machine.memTotal = 16ll << 30;
    machine.ts = now - 120;
    store.flush(now - 120, {grower}, machine, 0, 0);
    grower.sample.footprint = 300 << 20;
    machine.ts = now - 60;
    store.flush(now - 60, {grower}, machine, 0, 0);
}

class RealKitTest : public ModelTest {
protected:
    TempDir dir;
    std::shared_ptr<std::thread::id> openedOn = std::make_shared<std::thread::id>();

    ModelServices realHistory() {
        ModelServices services = fakes.services();
        services.historyExecutor = std::make_shared<SerialExecutor>("test-history");
        services.openHistory = [path = dir / "quarn.sqlite", openedOn = openedOn] {
            *openedOn = std::this_thread::get_id();
            return std::make_unique<HistoryLoader>(path);
        };
        return services;
    }
};

TEST_F(RealKitTest, RefreshReadsARealStoreOnTheHistoryThread) {
    seed(dir / "quarn.sqlite");
    model = std::make_unique<AppModel>(realHistory());
    bool done = false;
    model->history().refreshHistory([&] { done = true; });
    ASSERT_TRUE(waitFor(fakes, [&] { return done; }));

    EXPECT_NE(*openedOn, std::this_thread::get_id());
    EXPECT_TRUE(model->history().hasHistory());
    EXPECT_FALSE(model->history().historyError()) << *model->history().historyError();
    EXPECT_TRUE(model->history().lastHistoryAt());
    ASSERT_EQ(model->history().growth().size(), 1u);
    EXPECT_EQ(model->history().growth()[0].name, "grower");
    EXPECT_EQ(model->history().growth()[0].delta(), 200ll << 20);
    EXPECT_FALSE(model->history().timeline().empty());
    EXPECT_GT(model->history().dbSize(), 0);
    EXPECT_FALSE(model->history().dbStats().empty());
    ASSERT_TRUE(model->history().selfUsage());
    EXPECT_TRUE(model->history().selfUsage()->stats);

    // The series of the grower and the machine around its start.
    done = false;
    model->history().loadSeries(model->history().growth()[0], 24, [&] { done = true; });
    ASSERT_TRUE(waitFor(fakes, [&] { return done; }));
    EXPECT_EQ(model->history().series().size(), 2u);
    EXPECT_FALSE(model->history().impactTimeline().empty());
    model->shutdown();
}

TEST_F(RealKitTest, StoreThatCannotBeCreatedGivesTheOpenError) {
    writeFile(dir / "blocker", "a file where the database's folder should be");
    ModelServices services = realHistory();
    services.openHistory = [path = dir / "blocker" / "quarn.sqlite"] { return std::make_unique<HistoryLoader>(path); };
    model = std::make_unique<AppModel>(std::move(services));
    bool done = false;
    model->history().refreshHistory([&] { done = true; });
    ASSERT_TRUE(waitFor(fakes, [&] { return done; }));
    EXPECT_FALSE(model->history().hasHistory());
    ASSERT_TRUE(model->history().historyError());
    EXPECT_EQ(model->history().historyError()->rfind("Cannot open database: ", 0), 0u)
        << *model->history().historyError();
    model->shutdown();
}

// A few loop iterations over this machine's processes.
TEST_F(RealKitTest, LiveLoopPublishesRealGroupsMachineAndVerdict) {
    ModelServices services = realHistory();
    services.liveExecutor = std::make_shared<SerialExecutor>("test-live");
    services.makeLiveSampler = [] { return std::make_unique<LiveSampler>(); };
    model = std::make_unique<AppModel>(std::move(services));
    int scans = 0;
    QObject::connect(&model->live(), &LiveState::suspiciousChanged, [&] { ++scans; });

    model->start();
    for (int iteration = 1; iteration <= 3; ++iteration) {
        ASSERT_TRUE(waitFor(fakes, [&] { return fakes.clock->pendingCalls() == 1; })) << "iteration " << iteration;
        if (iteration < 3) fakes.clock->advance(AppModel::livePauseSeconds);
    }

    EXPECT_FALSE(model->live().groups().empty());
    EXPECT_GT(model->live().processCount(), 0);
    EXPECT_TRUE(model->live().processesByPid().count(Identity::system().ownPID()));
    ASSERT_TRUE(model->live().machine());
    EXPECT_GT(model->live().machine()->memTotal, 0);
    EXPECT_EQ(model->live().machine()->processCount, model->live().processCount());
    ASSERT_TRUE(model->live().verdict());
    EXPECT_FALSE(model->live().verdict()->headline.empty());
    EXPECT_GT(model->live().sampleMs(), 0);
    EXPECT_EQ(scans, 1);  // at the second sample, the first with CPU figures
    EXPECT_TRUE(model->history().hasHistory());
    model->shutdown();
}

}  // namespace
}  // namespace quarn::test
