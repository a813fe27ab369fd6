// The live loop: cadence, what one sample publishes and in which order,
// the maintenance timings, deep scans and pressure notifications.
#include "ModelTestSupport.h"
#include "SignalLog.h"
#include "app/model/HistoryState.h"
#include "app/model/InspectorState.h"
#include "app/model/LiveState.h"
#include "app/model/SettingsState.h"
#include "app/model/fakes/ScriptedLiveSampler.h"
#include "kit/text/L10n.h"

namespace quarn::test {
namespace {

using LiveLoopTest = ModelTest;

TEST_F(LiveLoopTest, OneSamplePublishesEveryLiveFieldInOrder) {
    fakes.sampler->last = output({"Safari", "Mail"});
    create();
    SignalLog log(*model);
    model->live().refreshLive(false);
    fakes.settle();

    const std::vector<std::string> expected = {"groups",      "processesByPid", "machine",   "verdict",
                                               "processCount", "sampleMs",      "sampleCPUMs", "lastSampleAt"};
    EXPECT_EQ(log.names, expected);
    ASSERT_EQ(model->live().groups().size(), 2u);
    EXPECT_EQ(model->live().groups()[0].id, "app:Safari");
    EXPECT_EQ(model->live().processesByPid().size(), 2u);
    EXPECT_EQ(model->live().processesByPid().at(101).name(), "Mail");
    EXPECT_EQ(model->live().processCount(), 2);
    EXPECT_TRUE(model->live().verdict());
    EXPECT_DOUBLE_EQ(model->live().sampleMs(), 12.5);
    EXPECT_DOUBLE_EQ(model->live().sampleCPUMs(), 7.25);
    EXPECT_EQ(model->live().lastSampleAt(), std::optional<double>(1'700'000'100.0));
}

TEST_F(LiveLoopTest, PidSeenTwiceKeepsTheLastProcess) {
    LiveOutput out = output({});
    out.groups.push_back(group("app:a", {process(7, "first", 10)}));
    out.groups.push_back(group("app:b", {process(7, "second", 5)}));
    fakes.sampler->last = out;
    create();
    model->live().refreshLive(false);
    fakes.settle();
    EXPECT_EQ(model->live().processesByPid().at(7).name(), "second");
}

TEST_F(LiveLoopTest, EndedProcessesLeaveThePidMap) {
    fakes.sampler->script = {output({"Safari", "Mail", "Notes"}), output({"Safari"})};
    create();
    model->live().refreshLive(false);
    fakes.settle();
    ASSERT_EQ(model->live().processesByPid().size(), 3u);
    model->live().refreshLive(false);
    fakes.settle();
    ASSERT_EQ(model->live().processesByPid().size(), 1u);
    EXPECT_EQ(model->live().processesByPid().at(100).name(), "Safari");
    EXPECT_FALSE(model->live().processesByPid().contains(101));
    EXPECT_FALSE(model->live().processesByPid().contains(102));
}

// The allocator is asked for its free memory on the first sample after a
// burst of processes and on the one after it (what was freed late), and
// never while the count only moves about.
TEST_F(LiveLoopTest, TheMemoryOfABurstIsGivenBackOnceItHasPassed) {
    const auto counted = [](int64_t processes) {
        LiveOutput out = output({"Safari"});
        out.processCount = processes;
        return out;
    };
    struct Case {
        const char* name;
        std::vector<int64_t> counts;  // processes of each sample
        std::vector<int> returns;     // the allocator's returns after each sample
    };
    const std::vector<Case> cases = {
        {"a burst comes and goes", {160, 7160, 7160, 160, 160, 160}, {0, 0, 0, 1, 2, 2}},
        {"ordinary ups and downs", {160, 400, 160, 410, 170}, {0, 0, 0, 0, 0}},
        {"less than half, but 255 fewer", {300, 500, 245}, {0, 0, 0}},
        {"half as many: not yet less than half of the largest", {600, 5000, 2600, 2500}, {0, 0, 0, 1}},
        {"each burst once", {160, 2000, 160, 160, 160, 3000, 200, 200}, {0, 0, 1, 2, 2, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModelServices machine;
        for (const int64_t count : c.counts) machine.sampler->script.push_back(counted(count));
        AppModel live(machine.services());
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            live.live().refreshLive(false);
            machine.settle();
            EXPECT_EQ(machine.heap->returns, c.returns[i]) << "after sample " << i;
        }
        live.shutdown(std::chrono::milliseconds(0));
    }
}

TEST_F(LiveLoopTest, MaintenanceRunsScanThenHistoryThenDockerAndTheNextSampleWaitsForAll) {
    createAndStart();                     // 0 s: sample, history, Docker
    advance(AppModel::livePauseSeconds);  // 2 s: the first scan, with a CPU baseline
    ASSERT_EQ(fakes.sampler->scans, 1);
    const int dockers = *fakes.dockerScans;
    const auto handBack = [] { QCoreApplication::sendPostedEvents(nullptr, 0); };
    const auto nothingElseStarted = [&](const char* stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(*fakes.dockerScans, dockers);
        EXPECT_EQ(fakes.utility->pending(), 0u);
        EXPECT_EQ(fakes.clock->pendingCalls(), 0u) << "the next sample waits for the whole tick";
    };

    // 72 s: all three are due; each starts only once the one before is done.
    fakes.clock->advance(70);
    fakes.live->runAll();  // the sample
    handBack();
    EXPECT_EQ(fakes.live->pending(), 1u) << "the scan comes first";
    EXPECT_EQ(fakes.history->pending(), 0u);
    nothingElseStarted("sampled");

    const auto growthReads = std::count(fakes.store->calls.begin(), fakes.store->calls.end(), "growth");
    fakes.live->runAll();  // the scan
    EXPECT_EQ(fakes.sampler->scans, 2);
    EXPECT_EQ(fakes.history->pending(), 0u) << "history waits for the scan's result";
    handBack();
    EXPECT_GT(fakes.history->pending(), 0u) << "then history";
    nothingElseStarted("scanned");

    while (fakes.history->pending() > 0) {
        nothingElseStarted("refreshing history");
        fakes.history->runAll();
        handBack();
    }
    EXPECT_EQ(std::count(fakes.store->calls.begin(), fakes.store->calls.end(), "growth"), growthReads + 1);
    EXPECT_EQ(fakes.utility->pending(), 1u) << "then Docker";
    EXPECT_EQ(fakes.clock->pendingCalls(), 0u);

    fakes.utility->runAll();
    handBack();
    EXPECT_EQ(*fakes.dockerScans, dockers + 1);
    EXPECT_EQ(fakes.clock->nextCallIn(), std::optional<double>(AppModel::livePauseSeconds));
}

TEST_F(LiveLoopTest, PauseOfTwoSecondsFollowsTheWholeIteration) {
    create();
    model->start();
    // The first sample is published and maintenance starts a history
    // refresh; until that refresh and the Docker read are done, no pause is
    // scheduled: the next sample waits for the whole tick.
    fakes.live->runAll();
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_EQ(fakes.sampler->samples, 1);
    EXPECT_GT(fakes.history->pending(), 0u);
    EXPECT_EQ(fakes.clock->pendingCalls(), 0u);
    fakes.settle();
    ASSERT_EQ(fakes.clock->nextCallIn(), std::optional<double>(AppModel::livePauseSeconds));

    advance(1.9);
    EXPECT_EQ(fakes.sampler->samples, 1);
    advance(0.1);
    EXPECT_EQ(fakes.sampler->samples, 2);
    EXPECT_EQ(fakes.clock->nextCallIn(), std::optional<double>(AppModel::livePauseSeconds));
}

struct MaintenanceCase {
    const char* name;
    int iterations;  // loop iterations, 2 s apart, the first at 0 s
    int scans;       // suspicious scans
    int refreshes;   // history refreshes (growth reads)
    int dockers;     // Docker reads, the start-up one included
};

class MaintenanceTest : public ModelTest, public ::testing::WithParamInterface<MaintenanceCase> {};

TEST_P(MaintenanceTest, RunsEachTaskWhenItsIntervalHasPassed) {
    createAndStart();
    for (int i = 1; i < GetParam().iterations; ++i) advance(AppModel::livePauseSeconds);
    EXPECT_EQ(fakes.sampler->samples, GetParam().iterations);
    EXPECT_EQ(fakes.sampler->scans, GetParam().scans);
    int growthReads = 0;
    for (const auto& call : fakes.store->calls) growthReads += call == "growth" ? 1 : 0;
    EXPECT_EQ(growthReads, GetParam().refreshes);
    EXPECT_EQ(*fakes.dockerScans, GetParam().dockers);
}

// The suspicious scan waits for the second sample (the first has no CPU
// baseline), then runs when more than 30 s have passed: at 2 s and 34 s.
// History: at 0 s and when more than 60 s have passed (62 s). Docker: at
// start-up, at 0 s, then at 32 s and 64 s.
INSTANTIATE_TEST_SUITE_P(Timings, MaintenanceTest,
                         ::testing::Values(MaintenanceCase{"firstIteration", 1, 0, 1, 2},
                                           MaintenanceCase{"secondSampleHasBaseline", 2, 1, 1, 2},
                                           MaintenanceCase{"at30sNothingMore", 16, 1, 1, 2},
                                           MaintenanceCase{"at32sDocker", 17, 1, 1, 3},
                                           MaintenanceCase{"at34sScan", 18, 2, 1, 3},
                                           MaintenanceCase{"at60sNoRefresh", 31, 2, 1, 3},
                                           MaintenanceCase{"at62sRefresh", 32, 2, 2, 3},
                                           MaintenanceCase{"at64sDocker", 33, 2, 2, 4},
                                           MaintenanceCase{"at66sScan", 34, 3, 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The loop's Docker reads may be answered from the last run while no engine
// answers; start-up and the card's refresh button always run the tool.
TEST_F(LiveLoopTest, TheLoopsDockerReadsGoToTheScheduledScan) {
    ModelServices services = fakes.services();
    auto scheduled = std::make_shared<int>(0);
    services.scanDockerOnSchedule = [scheduled] {
        ++*scheduled;
        return DockerSummary{};
    };
    model = std::make_unique<AppModel>(std::move(services));
    model->start();
    fakes.settle();
    for (int i = 1; i < 33; ++i) advance(AppModel::livePauseSeconds);  // to 64 s
    EXPECT_EQ(*scheduled, 3) << "at 0 s, 32 s and 64 s";
    EXPECT_EQ(*fakes.dockerScans, 1) << "the start-up read";

    model->inspector().loadDockerSummary();
    fakes.settle();
    EXPECT_EQ(*fakes.dockerScans, 2) << "a refresh asked for";
    EXPECT_EQ(*scheduled, 3);
}

TEST_F(LiveLoopTest, FailedRefreshIsRetriedOnTheNextIteration) {
    fakes.store->failing = {"growth"};
    createAndStart();
    EXPECT_TRUE(model->history().historyError());
    advance(AppModel::livePauseSeconds);
    EXPECT_EQ(std::count(fakes.store->calls.begin(), fakes.store->calls.end(), "growth"), 2);
    fakes.store->failing.clear();
    advance(AppModel::livePauseSeconds);
    EXPECT_FALSE(model->history().historyError());
    advance(AppModel::livePauseSeconds);
    EXPECT_EQ(std::count(fakes.store->calls.begin(), fakes.store->calls.end(), "growth"), 3);
}

// Findings carry texts made in the language of their scan, as the rules make them.
class TranslatingSampler final : public LiveSampling {
public:
    LiveOutput sample(bool deep) override { return scripted.sample(deep); }
    std::vector<Suspicion> findSuspicious() override {
        ++scans;
        Suspicion finding;
        finding.id = "zombie:9";
        finding.rule = L10n::t("Zombies");
        return {finding};
    }
    ScriptedLiveSampler scripted;
    int scans = 0;
};

TEST_F(LiveLoopTest, ALanguageSwitchMakesTheFindingsAgainInTheNewLanguage) {
    L10n::setLanguage(AppLanguage::english, false);
    auto sampler = std::make_shared<TranslatingSampler>();
    ModelServices services = fakes.services();
    services.makeLiveSampler = [sampler] { return std::make_unique<SharedLiveSampler>(sampler); };
    model = std::make_unique<AppModel>(std::move(services));
    model->settings().chooseLanguage(AppLanguage::english);
    model->start();
    fakes.settle();
    model->settings().chooseLanguage(AppLanguage::chinese);
    fakes.settle();
    EXPECT_EQ(sampler->scans, 0) << "nothing to make again before the first scan";

    model->settings().chooseLanguage(AppLanguage::english);
    advance(AppModel::livePauseSeconds);  // the periodic scan at 2 s
    ASSERT_EQ(sampler->scans, 1);
    ASSERT_EQ(model->live().suspicious().size(), 1u);
    EXPECT_EQ(model->live().suspicious()[0].rule, "Zombies");

    int published = 0;
    QObject::connect(&model->live(), &LiveState::suspiciousChanged, [&] { ++published; });
    model->settings().chooseLanguage(AppLanguage::chinese);
    fakes.settle();
    EXPECT_EQ(sampler->scans, 2);
    EXPECT_EQ(published, 1);
    ASSERT_EQ(model->live().suspicious().size(), 1u);
    EXPECT_EQ(model->live().suspicious()[0].rule, L10n::t("Zombies"));
    EXPECT_NE(model->live().suspicious()[0].rule, "Zombies");
    L10n::setLanguage(AppLanguage::english, false);
}

TEST_F(LiveLoopTest, DeepScanRefreshesSuspiciousAndPostponesThePeriodicScan) {
    Suspicion finding;
    finding.id = "zombie:9";
    fakes.sampler->findings = {finding};
    createAndStart();
    advance(AppModel::livePauseSeconds);  // the periodic scan at 2 s
    ASSERT_EQ(fakes.sampler->scans, 1);

    advance(20);  // t = 22 s: the next periodic scan would come at 34 s
    model->live().deepScan();
    fakes.settle();
    EXPECT_EQ(fakes.sampler->deepSamples, 1);
    EXPECT_EQ(fakes.sampler->scans, 2);
    ASSERT_EQ(model->live().suspicious().size(), 1u);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, "Deep scan finished: attribution refined from open files");

    while (fakes.clock->uptimeNanoseconds() < 1'000'000'000'000ull + 50'000'000'000ull) advance(1);
    EXPECT_EQ(fakes.sampler->scans, 2);  // 50 s: no more than 30 s since the deep scan at 22 s
    while (fakes.clock->uptimeNanoseconds() < 1'000'000'000'000ull + 56'000'000'000ull) advance(1);
    EXPECT_EQ(fakes.sampler->scans, 3);
}

TEST_F(LiveLoopTest, PressureAboveNormalAsksForANotification) {
    fakes.sampler->script = {output({"a"}, 1), output({"a"}, 2), output({"a"}, 3), output({"a"}, 4)};
    create();
    for (int i = 0; i < 4; ++i) model->live().refreshLive(false);
    fakes.settle();
    ASSERT_EQ(fakes.notifier->posted.size(), 3u);
    EXPECT_EQ(fakes.notifier->posted[0].second, "Warning");
    EXPECT_EQ(fakes.notifier->posted[1].second, "Normal");
    EXPECT_EQ(fakes.notifier->posted[2].second, "Critical");
    EXPECT_FALSE(fakes.notifier->posted[0].first.empty());  // the verdict's headline
}

TEST_F(LiveLoopTest, OverlappingSamplesPublishInTheOrderTheyFinish) {
    fakes.sampler->script = {output({"first"}), output({"second"})};
    create();
    model->live().refreshLive(false);
    model->live().deepScan();
    fakes.settle();
    ASSERT_EQ(model->live().groups().size(), 1u);
    EXPECT_EQ(model->live().groups()[0].id, "app:second");
}

TEST_F(LiveLoopTest, ShutdownStopsTheLoopAndDropsLateResults) {
    createAndStart();
    model->live().refreshLive(false);
    model->shutdown();
    EXPECT_TRUE(fakes.live->isShutDown());
    EXPECT_TRUE(fakes.history->isShutDown());
    EXPECT_EQ(fakes.clock->pendingCalls(), 0u);
    const int samples = fakes.sampler->samples;
    advance(10);
    EXPECT_EQ(fakes.sampler->samples, samples);
}

}  // namespace
}  // namespace quarn::test
