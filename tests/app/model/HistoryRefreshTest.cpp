// The history refresh and the smaller history loads: order, partial
// publication on a failure, the windows they read, stale replies.
#include <algorithm>

#include "ModelTestSupport.h"
#include "SignalLog.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"

namespace quarn::test {
namespace {

// Two complete sets of answers: the model first loads "old", then the
// store switches to "new" and a refresh runs.
void fill(ScriptedHistorySource& store, int64_t marker) {
    store.growthRows = {growthRow(marker, "grower")};
    store.timelinePoints = {point(marker)};
    Incident incident;
    incident.start = marker;
    store.incidentList = {incident};
    AppChange change;
    change.day = "2026-12-14";
    change.name = "app" + std::to_string(marker);
    store.changes = {change};
    SwapTrend trend;
    trend.delta = marker;
    store.trend = trend;
    store.stats.tables = {{"sample", marker}};
    store.stats.fileSize = marker * 1000;
}

// Holds one value per published history field, each taken from the first element or the single
// value. A zero or empty member means the list was empty, which fill never leaves it.
struct Published {
    int64_t growth = 0, timeline = 0, incident = 0, swap = 0, table = 0, size = 0;
    std::string change;
};

Published published(const AppModel& model) {
    Published p;
    if (!model.history().growth().empty()) p.growth = model.history().growth()[0].id;
    if (!model.history().timeline().empty()) p.timeline = model.history().timeline()[0].ts;
    if (!model.history().incidents().empty()) p.incident = model.history().incidents()[0].start;
    if (!model.history().appChanges().empty()) p.change = model.history().appChanges()[0].name;
    // The swap trend is read by the history refresh but published on the live state, so it is
    // looked up there.
    if (model.live().swapTrend()) p.swap = model.live().swapTrend()->delta;
    if (!model.history().dbStats().empty()) p.table = model.history().dbStats()[0].second;
    p.size = model.history().dbSize();
    return p;
}

using HistoryTest = ModelTest;

TEST_F(HistoryTest, CompleteRefreshReadsInOrderAndPublishesEachRead) {
    // A live sample is taken and settled before the SignalLog exists, so only the refresh's
    // signals are logged.
    fill(*fakes.store, 1);
    fakes.collector->currentStatus.installed = true;
    create();
    model->live().refreshLive(false);
    fakes.settle();
    SignalLog log(*model);
    model->history().refreshHistory();
    fakes.settle();

    const std::vector<std::string> reads = {"growth",     "timeline",   "incidents", "appChanges",
                                            "swapTrend",  "statistics", "selfStats"};
    EXPECT_EQ(fakes.store->calls, reads);
    // Seven store reads give eleven signals. verdict follows swapTrend, the statistics read yields
    // both dbStats and dbSize, and agentStatus comes from the collector's status marked installed
    // above. selfStats becomes selfUsage, and lastHistoryAt comes last.
    const std::vector<std::string> order = {"growth",   "timeline",     "incidents",   "appChanges",
                                            "swapTrend", "verdict",     "dbStats",     "dbSize",
                                            "agentStatus", "selfUsage", "lastHistoryAt"};
    EXPECT_EQ(log.names, order);
    EXPECT_TRUE(model->history().agentStatus() && model->history().agentStatus()->installed);
    EXPECT_EQ(model->history().lastHistoryAt(), std::optional<double>(fakes.clock->now()));
    EXPECT_FALSE(model->history().historyError());
}

TEST_F(HistoryTest, WindowsComeFromTheModelAtTheStartOfTheRefresh) {
    create();
    model->history().changeGrowthDays(0);
    model->history().setTimelineDays(30);
    fakes.settle();
    // The refresh's own reads: from its growth read on.
    const auto& args = fakes.store->arguments;
    // Earlier reads may be recorded, so the search starts at the first growth read and only the
    // refresh's own reads are looked at.
    const auto growth = std::find_if(args.begin(), args.end(), [](const auto& a) { return a.first == "growth"; });
    ASSERT_NE(growth, args.end());
    // A read that is not found gives -1, which none of the expected windows match.
    const auto argument = [&](const std::string& name) {
        const auto found = std::find_if(growth, args.end(), [&](const auto& a) { return a.first == name; });
        return found == args.end() ? -1 : found->second;
    };
    EXPECT_EQ(argument("growth"), 0);      // passed on; the store clamps it
    EXPECT_EQ(argument("appChanges"), 1);  // at least one day of software changes
    EXPECT_EQ(argument("timeline"), 7);    // the refresh started before the window changed
    EXPECT_EQ(model->history().timelineDays(), 30);
}

TEST_F(HistoryTest, TimelineWindowReloadsTimelineAndIncidentsOnly) {
    create();
    model->history().setTimelineDays(30);
    fakes.settle();
    // The timeline and incidents lists are read again and nothing else. The first recorded
    // argument is the timeline read, which carries the new 30-day window.
    const std::vector<std::string> reads = {"timeline", "incidents"};
    EXPECT_EQ(fakes.store->calls, reads);
    ASSERT_FALSE(fakes.store->arguments.empty());
    EXPECT_EQ(fakes.store->arguments[0].second, 30);
}

TEST_F(HistoryTest, TimelineWindowKeepsAListWhoseReadFails) {
    fill(*fakes.store, 1);
    create();
    model->history().refreshHistory();
    fakes.settle();
    fill(*fakes.store, 2);
    // Only the timeline read fails. The incidents read still publishes marker 2, and unlike a full
    // refresh this sets no historyError.
    fakes.store->failing = {"timeline"};
    model->history().setTimelineDays(3);
    fakes.settle();
    EXPECT_EQ(model->history().timeline()[0].ts, 1);
    EXPECT_EQ(model->history().incidents()[0].start, 2);
    EXPECT_FALSE(model->history().historyError());
}

struct FailureCase {
    const char* read;  // the read that throws
    int published;     // how many of the six lists take the new values before it
};

class RefreshFailureTest : public ModelTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RefreshFailureTest, PublishesExactlyTheReadsBeforeTheFailure) {
    fill(*fakes.store, 1);
    create();
    model->history().refreshHistory();
    fakes.settle();
    const std::optional<double> firstRefresh = model->history().lastHistoryAt();
    ASSERT_TRUE(firstRefresh);

    // The clock moves on 5 seconds, so a refresh that finished would leave a lastHistoryAt
    // different from firstRefresh.
    fill(*fakes.store, 2);
    fakes.store->failing = {GetParam().read};
    fakes.clock->advance(5);
    model->history().refreshHistory();
    fakes.settle();

    const Published now = published(*model);
    const int n = GetParam().published;
    // Each field takes the new value only if its read comes before the failing one. For
    // FailureCase{"incidents", 2}, growth and timeline show 2, while incident, change, swap, table
    // and size keep 1, app1, 1, 1 and 1000.
    EXPECT_EQ(now.growth, n > 0 ? 2 : 1);
    EXPECT_EQ(now.timeline, n > 1 ? 2 : 1);
    EXPECT_EQ(now.incident, n > 2 ? 2 : 1);
    EXPECT_EQ(now.change, n > 3 ? "app2" : "app1");
    EXPECT_EQ(now.swap, n > 4 ? 2 : 1);
    // Table and size both come from the statistics read, so both depend on n > 5. The statistics
    // case has n = 5, so neither changes, and no case reaches 6.
    EXPECT_EQ(now.table, n > 5 ? 2 : 1);
    EXPECT_EQ(now.size, n > 5 ? 2000 : 1000);
    ASSERT_TRUE(model->history().historyError());
    EXPECT_NE(model->history().historyError()->find("database disk image is malformed"), std::string::npos);
    EXPECT_EQ(model->history().lastHistoryAt(), firstRefresh);
    // The failing read is the last call recorded, so the refresh stops at the first failure.
    EXPECT_EQ(fakes.store->calls.back(), GetParam().read);  // nothing was read after it
}

INSTANTIATE_TEST_SUITE_P(Steps, RefreshFailureTest,
                         ::testing::Values(FailureCase{"growth", 0}, FailureCase{"timeline", 1},
                                           FailureCase{"incidents", 2}, FailureCase{"appChanges", 3},
                                           FailureCase{"swapTrend", 4}, FailureCase{"statistics", 5}),
                         [](const auto& info) { return std::string(info.param.read); });

// A failing selfStats read does not fail the refresh. selfUsage is still published with stats
// empty, lastHistoryAt is set and no error is recorded.
TEST_F(HistoryTest, SelfStatisticsThatFailLeaveOnlyStatsAbsent) {
    fakes.store->failing = {"selfStats"};
    create();
    model->history().refreshHistory();
    fakes.settle();
    ASSERT_TRUE(model->history().selfUsage());
    EXPECT_FALSE(model->history().selfUsage()->stats);
    EXPECT_TRUE(model->history().lastHistoryAt());
    EXPECT_FALSE(model->history().historyError());
}

TEST_F(HistoryTest, ChangingTheGrowthWindowClearsSelectionAndSeriesAtOnce) {
    fakes.store->growthRows = {growthRow(3, "a")};
    fakes.store->seriesByInstance[3] = {SeriesPoint{1, 2, 3}};
    create();
    model->history().loadSeries(growthRow(3, "a"), 24);
    fakes.settle();
    ASSERT_EQ(model->history().series().size(), 1u);
    // The selection and the series are cleared at once, before settle runs. The growth list
    // arrives only after settle.
    model->history().changeGrowthDays(14);
    EXPECT_FALSE(model->history().selectedGrowthID());
    EXPECT_TRUE(model->history().series().empty());
    EXPECT_EQ(model->history().growthDays(), 14);
    fakes.settle();
    EXPECT_EQ(model->history().growth().size(), 1u);
    EXPECT_FALSE(model->history().selectedGrowthID());  // a refresh of growth never selects
}

TEST_F(HistoryTest, SeriesOfARowNoLongerSelectedIsDropped) {
    fakes.store->seriesByInstance[3] = {SeriesPoint{1, 100, 0}};
    fakes.store->seriesByInstance[4] = {SeriesPoint{1, 400, 0}, SeriesPoint{2, 500, 0}};
    fakes.store->timelinePoints = {point(9)};
    create();

    model->history().loadSeries(growthRow(3, "old"), 24);
    // Row 4 is selected while row 3's read is still pending. Row 3's series and impact timeline
    // are then dropped on arrival.
    model->history().setSelectedGrowthID(4);  // the user moved on before the read came back
    fakes.settle();
    EXPECT_TRUE(model->history().series().empty());
    EXPECT_TRUE(model->history().impactTimeline().empty());

    model->history().loadSeries(growthRow(3, "old"), 24);
    // loadSeries selects the row it loads. Loading row 4 right after row 3 makes row 3's reply
    // stale, and only row 4's two points are published.
    model->history().loadSeries(growthRow(4, "new"), 24);
    fakes.settle();
    ASSERT_EQ(model->history().series().size(), 2u);
    EXPECT_EQ(model->history().series()[0].memory, 400);
    EXPECT_EQ(model->history().selectedGrowthID(), std::optional<int64_t>(4));

    model->history().loadSeries(growthRow(3, "old"), 24);
    // Changing the growth window clears the selection, so row 3's pending series is dropped when
    // it arrives.
    model->history().changeGrowthDays(3);
    fakes.settle();
    EXPECT_TRUE(model->history().series().empty());
}

TEST_F(HistoryTest, FailedSeriesKeepsTheCurveAndFailedTimelineEmptiesTheImpact) {
    fakes.store->seriesByInstance[3] = {SeriesPoint{1, 100, 0}};
    fakes.store->timelinePoints = {point(9)};
    create();
    model->history().loadSeries(growthRow(3, "a"), 24);
    fakes.settle();
    fakes.store->failing = {"series", "timeline"};
    // Both the series read and the timeline read fail. The earlier curve stays, the impact list is
    // emptied, the new 48-hour window is still recorded, and the smaller load sets no
    // historyError.
    model->history().loadSeries(growthRow(3, "a"), 48);
    fakes.settle();
    EXPECT_EQ(model->history().series().size(), 1u);
    EXPECT_TRUE(model->history().impactTimeline().empty());
    EXPECT_EQ(model->history().seriesHours(), 48);
    EXPECT_FALSE(model->history().historyError());
}

struct ImpactCase {
    const char* name;
    double ageDays;     // how long ago the process started (0: use firstTS instead)
    double firstTSAge;  // days since the first sample, used when startedAt is 0
    int64_t days;       // timeline window read
};

class ImpactWindowTest : public ModelTest, public ::testing::WithParamInterface<ImpactCase> {};

TEST_P(ImpactWindowTest, ReadsTheDaysSinceTheStartPlusOne) {
    create();
    const int64_t now = fakes.clock->nowSeconds();
    const auto ago = [&](double days) { return now - static_cast<int64_t>(days * 86'400); };
    // A zero ageDays passes 0 as the start, so the window must come from the first sample's time.
    GrowthRow row = growthRow(3, "a", GetParam().ageDays > 0 ? ago(GetParam().ageDays) : 0, ago(GetParam().firstTSAge));
    model->history().loadSeries(row, 24);
    fakes.settle();
    ASSERT_EQ(fakes.store->arguments.size(), 2u);
    EXPECT_EQ(fakes.store->arguments[1], std::make_pair(std::string("timeline"), GetParam().days));
}

INSTANTIATE_TEST_SUITE_P(Windows, ImpactWindowTest,
                         ::testing::Values(ImpactCase{"threeAndAHalfDays", 3.5, 0, 5},
                                           ImpactCase{"twentyDaysIsCapped", 20, 0, 14},
                                           ImpactCase{"startedJustNow", 1.0 / 86'400, 0, 2},
                                           ImpactCase{"noStartUsesFirstSample", 0, 2.5, 4},
                                           ImpactCase{"startInTheFuture", 0, -3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HistoryTest, EnergyWindowIsSetAtOnceAndAFailedReadKeepsTheList) {
    EnergyUsage usage;
    usage.key = "Safari";
    fakes.store->energy = {usage};
    create();
    // The window is set before the read finishes, and the read is asked for those same 6 hours.
    model->history().loadEnergyUsage(6);
    EXPECT_EQ(model->history().energyHours(), 6);
    fakes.settle();
    ASSERT_EQ(model->history().energyUsage().size(), 1u);
    EXPECT_EQ(fakes.store->arguments.back().second, 6);

    fakes.store->failing = {"energyUsage"};
    // nullopt reads again with the current 6-hour window. The failed read keeps the one-entry
    // list.
    model->history().loadEnergyUsage(std::nullopt);
    fakes.settle();
    EXPECT_EQ(model->history().energyUsage().size(), 1u);
    EXPECT_EQ(fakes.store->arguments.back().second, 6);
}

}  // namespace
}  // namespace quarn::test
