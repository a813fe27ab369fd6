/*
 * Tests that SettingsPresenter::present turns one SettingsInput into a SettingsPage of display
 * strings, one section per settings header. They also test the helpers it uses: cpuText,
 * tickDetail and databaseLine. Each test starts from base(), with a fixed clock, and sets only the
 * fields it checks; stats() supplies a complete set of collector statistics. The selected language
 * is global L10n state, and several tests switch to Chinese mid-test. The fixture therefore resets
 * English both before and after every test, so no test depends on the order tests run in.
 */
#include <gtest/gtest.h>

#include "app/present/settings/SettingsPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// A fixed clock makes relative figures deterministic. Examples are "Last write 2 min ago" and
// growth per day. It goes into SettingsInput.now and is passed directly to databaseLine.
constexpr double now = 1'700'000'000.0;

// The database is 48 MB and its first sample is two days before now, so later tests expect 48 / 2
// = 24 MB/day. The CPU median 12.4 is shown as "12 ms". The wall-clock median 41.6 shows as "42
// ms" only when the CPU median is absent. samplesLast gives "312 rows" and tickInterval gives
// "every 60 s".
SelfStats stats() {
    SelfStats made;
    made.dbSize = 48 * 1024 * 1024;
    made.sampleRows = 123456;
    made.firstSampleTS = static_cast<int64_t>(now) - 2 * 86'400;
    made.tickMsMedian = 41.6;
    made.tickCPUMsMedian = 12.4;
    made.samplesLast = 312;
    made.tickInterval = 60;
    return made;
}

// Only the clock and the database path are set. Every other field keeps its SettingsInput default,
// and with those defaults the tests expect dashes for figures and the fallback versions.
SettingsInput base() {
    SettingsInput input;
    input.now = now;
    input.databasePath = "/home/u/.local/share/Quarn/quarn.sqlite";
    return input;
}

// L10n::setLanguage changes process-wide state. Setting English in TearDown as well as SetUp keeps
// a test that ends in Chinese from changing the texts the next test compares.
class SettingsPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

// The ten headers come back in a fixed page order, and the other sections are read by name, not by
// index.
TEST_F(SettingsPresenterTest, SectionHeadersInPageOrder) {
    const SettingsPage page = SettingsPresenter::present(base());
    const std::array<std::string, 10> expected = {"Language",  "Updates",   "Permissions", "Privacy",
                                                  "Status icon", "Self cost", "Collector", "Data",
                                                  "Measurement and permissions", "About"};
    EXPECT_EQ(page.headers, expected);
}

// Each language choice keeps its own name whatever the interface language is; only the "System"
// entry is translated. The selection follows input.language, here Chinese, whichever language is
// shown.
TEST_F(SettingsPresenterTest, LanguageChoicesKeepTheirNamesAndTranslateOnlySystem) {
    for (const AppLanguage shown : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(shown, false);
        SettingsInput input = base();
        input.language = AppLanguage::chinese;
        const SettingsPage page = SettingsPresenter::present(input);
        ASSERT_EQ(page.language.choices.size(), 3u);
        EXPECT_EQ(page.language.choices[0].label, "English");
        EXPECT_EQ(page.language.choices[1].label, "简体中文");
        EXPECT_EQ(page.language.choices[2].label, shown == AppLanguage::chinese ? "系统" : "System");
        EXPECT_FALSE(page.language.choices[0].selected);
        EXPECT_TRUE(page.language.choices[1].selected);
        EXPECT_FALSE(page.language.choices[2].selected);
    }
}

// With no bundle version, the two sections fall back differently: "0.0.0" in the updates line and
// "0.1.0" in About. Once a version is set, both show it.
TEST_F(SettingsPresenterTest, VersionFallbacksDifferBetweenUpdatesAndAbout) {
    SettingsInput input = base();
    SettingsPage page = SettingsPresenter::present(input);
    EXPECT_EQ(page.updates.versionLine, "Current version 0.0.0");
    EXPECT_EQ(page.about.version, "0.1.0");
    input.bundleVersion = "1.4.2";
    page = SettingsPresenter::present(input);
    EXPECT_EQ(page.updates.versionLine, "Current version 1.4.2");
    EXPECT_EQ(page.about.version, "1.4.2");
    EXPECT_EQ(page.updates.button, "Check for updates…");
}

// The check runs only when asked, so the caption promises no daily check;
// a build without a feed says that it has none, as its check does.
TEST_F(SettingsPresenterTest, UpdateCaptionSaysWhetherTheBuildHasAFeed) {
    // The caption depends only on whether the build has an update feed and on the current
    // language. Both variants end with the same sentence saying nothing is downloaded or
    // installed.
    const struct {
        AppLanguage language;
        bool feed;
        const char* caption;
    } cases[] = {
        {AppLanguage::english, true,
         "Quarn looks for a newer version only when you check, in the update feed this build is configured with. "
         "It never downloads or installs anything."},
        {AppLanguage::english, false,
         "This build has no update feed, so Quarn never looks for a newer version. It never downloads or installs "
         "anything."},
        {AppLanguage::chinese, true, "只有在你手动检查时，Quarn 才会在本版本配置的更新源中查找新版本。它从不下载或安装任何东西。"},
        {AppLanguage::chinese, false, "此版本没有配置更新源，因此 Quarn 从不查找新版本。它从不下载或安装任何东西。"},
    };
    // The language is set per case; TearDown puts English back after the last Chinese case.
    for (const auto& c : cases) {
        L10n::setLanguage(c.language, false);
        SettingsInput input = base();
        input.updateFeed = c.feed;
        EXPECT_EQ(SettingsPresenter::present(input).updates.caption, c.caption) << c.feed;
    }
}

// showsEnable is the inverse of notificationsAuthorized. The status text switches between "Not
// enabled" and "Enabled" accordingly.
TEST_F(SettingsPresenterTest, NotificationRowOffersEnableOnlyWhileNotAuthorised) {
    SettingsInput input = base();
    input.notificationsAuthorized = false;
    PermissionsSection row = SettingsPresenter::present(input).permissions;
    EXPECT_EQ(row.notificationsStatus, "Not enabled");
    EXPECT_TRUE(row.showsEnable);
    EXPECT_EQ(row.enable, "Enable");
    input.notificationsAuthorized = true;
    row = SettingsPresenter::present(input).permissions;
    EXPECT_EQ(row.notificationsStatus, "Enabled");
    EXPECT_FALSE(row.showsEnable);
    // The desktop has no Full Disk Access pane, so the caption points to none.
    EXPECT_EQ(row.caption,
              "Quarn does not need admin rights. Process data is read as your user; the collector is a login "
              "service of your user.");
}

TEST_F(SettingsPresenterTest, PrivacySwitchesMirrorTheModel) {
    SettingsInput input = base();
    input.telemetryEnabled = false;
    input.crashReportsEnabled = true;
    const PrivacySection privacy = SettingsPresenter::present(input).privacy;
    EXPECT_FALSE(privacy.telemetryOn);
    EXPECT_TRUE(privacy.crashReportsOn);
    EXPECT_EQ(privacy.telemetryLabel, "Send anonymous install counts");
    EXPECT_EQ(privacy.crashReportsLabel, "Send crash reports");
}

// A stored value that was never written counts as memory (index 0). Only exact lowercase names
// select a choice, so "battery" and "CPU" select none of the four.
TEST_F(SettingsPresenterTest, MetricSelectionFollowsTheStoredValue) {
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<size_t> selected;
    } cases[] = {
        {"never written reads as memory", std::nullopt, 0},
        {"memory", "memory", 0},
        {"cpu", "cpu", 1},
        {"processes", "processes", 2},
        {"pressure", "pressure", 3},
        {"unknown selects nothing", "battery", std::nullopt},
        {"case matters", "CPU", std::nullopt},
    };
    for (const auto& c : cases) {
        SettingsInput input = base();
        input.storedMetric = c.stored;
        const MenuBarSection section = SettingsPresenter::present(input).menuBar;
        ASSERT_EQ(section.choices.size(), 4u) << c.name;
        // c.selected is an optional compared with k. It matches only when it holds k, so a nullopt
        // case expects all four choices unselected.
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(section.choices[k].selected, c.selected == k) << c.name << " " << k;
    }
    const MenuBarSection section = SettingsPresenter::present(base()).menuBar;
    EXPECT_EQ(section.choices[0].label, "Memory");
    EXPECT_EQ(section.choices[1].label, "CPU");
    EXPECT_EQ(section.choices[2].label, "Processes");
    EXPECT_EQ(section.choices[3].label, "Pressure");
    // The page leaves an unknown stored value unselected, yet resolve maps that same value to
    // memory as the metric actually used.
    EXPECT_EQ(menu_bar_metric::resolve(std::string("battery")), MenuBarMetric::memory);
    EXPECT_EQ(menu_bar_metric::resolve(std::string("pressure")), MenuBarMetric::pressure);
}

// cpuText shows two decimals and a percent sign, and a missing value shows as a dash. A value
// above zero but rounding to 0.00, such as 0.004, shows as "<0.01%". The value 0.005 already
// rounds to "0.01%", and exact zero stays "0.00%". Values above 100, like 143, are not capped.
TEST_F(SettingsPresenterTest, CpuTextRule) {
    const struct {
        const char* name;
        std::optional<double> value;
        const char* expected;
    } cases[] = {
        {"absent", std::nullopt, "—"},
        {"exactly zero", 0.0, "0.00%"},
        {"tiny", 0.004, "<0.01%"},
        {"just at the threshold", 0.005, "0.01%"},
        {"ordinary", 1.234, "1.23%"},
        {"more than a core", 143.0, "143.00%"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsPresenter::cpuText(c.value), c.expected) << c.name;
}

// Without selfUsage, only the panel's own sample timings are known. 7.6 ms of CPU is shown as "8
// ms" and 31.2 ms of wall clock as "31 ms". Both rows show dashes for CPU and memory, and the
// collector row shows only its interval.
TEST_F(SettingsPresenterTest, SelfCostRowsWithAndWithoutFigures) {
    SettingsInput input = base();
    input.sampleCPUMs = 7.6;
    input.sampleMs = 31.2;
    SelfCostSection cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.rows[0].label, "Collector");
    EXPECT_EQ(cost.rows[0].cpu, "—");
    EXPECT_EQ(cost.rows[0].memory, "—");
    EXPECT_EQ(cost.rows[0].detail, "every 60 s");
    EXPECT_EQ(cost.rows[1].label, "Panel");
    EXPECT_EQ(cost.rows[1].cpu, "—");
    EXPECT_EQ(cost.rows[1].memory, "—");
    EXPECT_EQ(cost.rows[1].detail, "every 2 s, 8 ms CPU per sample");
    EXPECT_EQ(cost.rows[1].help, "Wall clock 31 ms; the rest is waiting for the scheduler");
    EXPECT_EQ(cost.database, "Database —, 0 sample rows, about +—/day (details kept 14 days).");

    // The assertions fix the field order as panel CPU, collector CPU, panel memory, collector
    // memory, then statistics. So 0.004 lands in row 1 as "<0.01%", and 0.0 lands in row 0 as
    // "0.00%".
    input.selfUsage = SelfCostInput{0.004, 0.0, 180ull * 1024 * 1024, 20ull * 1024 * 1024, stats()};
    cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.rows[0].cpu, "0.00%");
    EXPECT_EQ(cost.rows[0].memory, "20 MB");
    EXPECT_EQ(cost.rows[0].detail, "every 60 s, 12 ms CPU, 312 rows");
    EXPECT_EQ(cost.rows[1].cpu, "<0.01%");
    EXPECT_EQ(cost.rows[1].memory, "180 MB");
    // 48 MB spread over the two days since the first sample gives the "+24 MB/day" in the line.
    EXPECT_EQ(cost.database, "Database 48 MB, 123456 sample rows, about +24 MB/day (details kept 14 days).");
}

// A store the collector has not written yet (its schema only) is said to be
// so once, in the collector's row; no line of dashes and no daily growth.
TEST_F(SettingsPresenterTest, ACollectorThatRecordedNothingIsSaidOnce) {
    // The statistics record a 96 KB file and no machine rows, which is how a store holding only
    // its schema is told apart.
    SelfStats empty;
    empty.dbSize = 96 * 1024;
    SettingsInput input = base();
    // The collector's CPU and memory are absent here. The row's detail still says that nothing has
    // been recorded, not a line of dashes.
    input.selfUsage = SelfCostInput{0.5, std::nullopt, 180ull * 1024 * 1024, std::nullopt, empty};
    SelfCostSection cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.rows[0].detail, "The collector has recorded nothing yet.");
    EXPECT_EQ(cost.database, "Database 96 KB (details kept 14 days).");

    // One written tick is something recorded: the figures come back.
    SelfStats oneTick = empty;
    // A single machine row is enough for the figures to return, even with zero samples. Because
    // there is no first sample time, growth per day stays a dash.
    oneTick.machineRows = 1;
    oneTick.samplesLast = 0;
    input.selfUsage->stats = oneTick;
    cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.rows[0].detail, "every 60 s, — CPU, 0 rows");
    EXPECT_EQ(cost.database, "Database 96 KB, 0 sample rows, about +—/day (details kept 14 days).");

    L10n::setLanguage(AppLanguage::chinese, false);
    input.selfUsage->stats = empty;
    cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.rows[0].detail, "采集器还没有记录任何数据。");
    EXPECT_EQ(cost.database, "数据库 96 KB（明细保留 14 天）。");
}

// A history database that cannot be opened has no growth to tell either:
// the line reads as for a collector that recorded nothing, never
// "about +—/day", whether or not the panel's own figures are known.
TEST_F(SettingsPresenterTest, AnUnopenableDatabaseShowsNoDailyGrowth) {
    // A history open failure alone, without any self usage, already reduces the line to a dash for
    // the size, with no row count or growth.
    SettingsInput input = base();
    input.historyFailure = HistoryOpenFailure{"/home/u/.local/share/Quarn/quarn.sqlite", "file is not a database"};
    EXPECT_EQ(SettingsPresenter::present(input).selfCost.database, "Database \u2014 (details kept 14 days).");
    // With statistics absent as well, the collector row falls back to just its interval while the
    // database line stays as above.
    input.selfUsage = SelfCostInput{0.5, std::nullopt, 180ull * 1024 * 1024, std::nullopt, std::nullopt};
    SelfCostSection cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.database, "Database \u2014 (details kept 14 days).");
    EXPECT_EQ(cost.rows[0].detail, "every 60 s");

    L10n::setLanguage(AppLanguage::chinese, false);
    cost = SettingsPresenter::present(input).selfCost;
    EXPECT_EQ(cost.database, "数据库 \u2014（明细保留 14 天）。");
    L10n::setLanguage(AppLanguage::english, false);

    // Opened again: the figures come back.
    input.historyFailure.reset();
    input.selfUsage->stats = stats();
    EXPECT_EQ(SettingsPresenter::present(input).selfCost.database,
              "Database 48 MB, 123456 sample rows, about +24 MB/day (details kept 14 days).");
}

// ps is run only for processes whose /proc files cannot be read; the page
// does not promise a run every 20 seconds for other users' processes.
TEST_F(SettingsPresenterTest, ThePsBridgeIsDescribedAsItRuns) {
    // Besides the exact wording of the ps bridge line, every measurement line is checked for the
    // absence of the phrase about refreshing other users' memory.
    const SettingsPage page = SettingsPresenter::present(base());
    EXPECT_EQ(page.selfCost.bridges,
              "The ps bridge is counted separately: ps runs only while some process's /proc files cannot be read, at "
              "most every 20 s and a few tens of ms of CPU each; where every process can be read it never runs.");
    for (const std::string& line : page.measurement) EXPECT_EQ(line.find("Other users' memory is refreshed"), std::string::npos) << line;
}

// When the build has no telemetry service, both switches show off and are disabled, whatever
// values are stored. With a service, the switches mirror the stored values. Only the caption's
// opening words are compared.
TEST_F(SettingsPresenterTest, PrivacySwitchesByBuild) {
    const struct {
        const char* name;
        bool service;
        bool telemetry, crash;
        bool shownTelemetry, shownCrash, enabled;
        const char* caption;
    } cases[] = {
        {"service, stored on", true, true, true, true, true, true, "Install counts send a random ID"},
        {"service, stored off", true, false, true, false, true, true, "Install counts send a random ID"},
        {"no service, stored on", false, true, true, false, false, false, "This build sends nothing"},
    };
    for (const auto& c : cases) {
        SettingsInput input = base();
        input.telemetryService = c.service;
        input.telemetryEnabled = c.telemetry;
        input.crashReportsEnabled = c.crash;
        const PrivacySection privacy = SettingsPresenter::present(input).privacy;
        EXPECT_EQ(privacy.telemetryOn, c.shownTelemetry) << c.name;
        EXPECT_EQ(privacy.crashReportsOn, c.shownCrash) << c.name;
        EXPECT_EQ(privacy.enabled, c.enabled) << c.name;
        EXPECT_TRUE(privacy.caption.starts_with(c.caption)) << c.name << ": " << privacy.caption;
    }
}

// tickDetail falls back part by part. A missing interval reads as 60 s, and a fractional interval
// keeps its decimal ("7.5 s"). The CPU median is preferred, and the wall-clock median is used
// without it (41.6 shows as 42 ms). Without either median, a dash replaces the figure. A missing
// row count becomes a bare dash with no "rows".
TEST_F(SettingsPresenterTest, TickDetailFallsBackPartByPart) {
    SelfStats fiveSeconds = stats();
    fiveSeconds.tickInterval = 5;
    SelfStats fractional = stats();
    fractional.tickInterval = 7.5;
    SelfStats unknown = stats();
    unknown.tickInterval.reset();
    SelfStats wallOnly = stats();
    wallOnly.tickCPUMsMedian.reset();
    SelfStats neither = wallOnly;
    neither.tickMsMedian.reset();
    neither.samplesLast.reset();
    const struct {
        const char* name;
        std::optional<SelfCostInput> usage;
        const char* expected;
    } cases[] = {
        {"no self usage", std::nullopt, "every 60 s"},
        {"no statistics", SelfCostInput{}, "every 60 s"},
        {"CPU median first", SelfCostInput{{}, {}, {}, {}, stats()}, "every 60 s, 12 ms CPU, 312 rows"},
        {"wall-clock median when no CPU median", SelfCostInput{{}, {}, {}, {}, wallOnly},
         "every 60 s, 42 ms CPU, 312 rows"},
        {"neither median nor count", SelfCostInput{{}, {}, {}, {}, neither}, "every 60 s, — CPU, —"},
        {"a collector run with --interval 5", SelfCostInput{{}, {}, {}, {}, fiveSeconds}, "every 5 s, 12 ms CPU, 312 rows"},
        {"an interval with a fraction", SelfCostInput{{}, {}, {}, {}, fractional}, "every 7.5 s, 12 ms CPU, 312 rows"},
        {"a collector that stored no interval", SelfCostInput{{}, {}, {}, {}, unknown},
         "every 60 s, 12 ms CPU, 312 rows"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsPresenter::tickDetail(c.usage), c.expected) << c.name;
}

// databaseLine divides the size by the age of the first sample, with any age under an hour counted
// as one hour. For the 60 s case that gives 48 MB × 24 = 1152 MB per day, shown as "1.12 GB".
TEST_F(SettingsPresenterTest, DatabaseGrowthPerDay) {
    const struct {
        const char* name;
        std::optional<int64_t> firstSampleAgo;  // seconds before now; absent: no machine row
        const char* expected;
    } cases[] = {
        {"no machine rows shows a dash", std::nullopt, "Database 48 MB, 123456 sample rows, about +—/day (details kept 14 days)."},
        {"two days", 2 * 86'400, "Database 48 MB, 123456 sample rows, about +24 MB/day (details kept 14 days)."},
        {"a young database counts one hour", 60, "Database 48 MB, 123456 sample rows, about +1.12 GB/day (details kept 14 days)."},
    };
    for (const auto& c : cases) {
        SelfStats s = stats();
        // The first sample time is cleared and set only when the case gives an age. A case without
        // one then yields "about +—/day" while the size and row count remain.
        s.firstSampleTS.reset();
        if (c.firstSampleAgo) s.firstSampleTS = static_cast<int64_t>(now) - *c.firstSampleAgo;
        EXPECT_EQ(SettingsPresenter::databaseLine(SelfCostInput{{}, {}, {}, {}, s}, now), c.expected) << c.name;
    }
}

// The collector counts as running when its flag is set or its last write was under 180 s ago. At
// 179 s it is running and reads "2 min ago"; at 180 s it is not running and reads "3 min ago". The
// dot colour and the status text follow the running flag. A pid is shown only when one is given,
// and an installed collector that never wrote has no last-write line.
TEST_F(SettingsPresenterTest, CollectorStatusRow) {
    const int64_t t = static_cast<int64_t>(now);
    const struct {
        const char* name;
        std::optional<CollectorInput> status;
        bool running;
        std::optional<std::string> pid;
        std::optional<std::string> lastWrite;
    } cases[] = {
        {"no status", std::nullopt, false, std::nullopt, std::nullopt},
        {"last write 179 s ago", CollectorInput{false, std::nullopt, t - 179, std::nullopt}, true, std::nullopt, "Last write 2 min ago"},
        {"last write 180 s ago", CollectorInput{false, std::nullopt, t - 180, std::nullopt}, false, std::nullopt, "Last write 3 min ago"},
        {"running PID with an old write", CollectorInput{true, 812, t - 5 * 3600, std::nullopt}, true, "pid 812", "Last write 5 hr ago"},
        {"installed, never wrote", CollectorInput{false, std::nullopt, std::nullopt, std::nullopt}, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SettingsInput input = base();
        input.agentStatus = c.status;
        const CollectorSection section = SettingsPresenter::present(input).collector;
        EXPECT_EQ(section.running, c.running) << c.name;
        EXPECT_EQ(section.dot, c.running ? Tint::green : Tint::orange) << c.name;
        EXPECT_EQ(section.status, c.running ? "Running" : "Not running") << c.name;
        EXPECT_EQ(section.pid, c.pid) << c.name;
        EXPECT_EQ(section.lastWrite, c.lastWrite) << c.name;
    }
}

// Install and remove are disabled only while busy. Opening the log or the data folder stays
// available in every case. Button texts and symbols do not depend on whether the collector runs.
TEST_F(SettingsPresenterTest, CollectorButtonsAreDisabledOnlyWhileBusy) {
    for (const bool busy : {false, true}) {
        for (const bool running : {false, true}) {
            SettingsInput input = base();
            input.busy = busy;
            input.agentStatus = CollectorInput{running, running ? std::optional<int32_t>(9) : std::nullopt, {}, {}};
            const CollectorSection section = SettingsPresenter::present(input).collector;
            EXPECT_EQ(section.install.enabled, !busy);
            EXPECT_EQ(section.remove.enabled, !busy);
            EXPECT_TRUE(section.openLog.enabled);
            EXPECT_TRUE(section.openDataFolder.enabled);
            EXPECT_EQ(section.install.text, "Install and start");
            EXPECT_EQ(section.install.symbol, "play.circle");
            EXPECT_EQ(section.remove.text, "Stop and remove");
            EXPECT_EQ(section.remove.symbol, "stop.circle");
        }
    }
}

// Without a size or table counts, the size is a dash and the table list is empty; retention text
// is fixed. Table counts keep their given order and print as plain integers without separators.
// 9,876,543,210 needs more than 32 bits.
TEST_F(SettingsPresenterTest, DataSection) {
    SettingsInput input = base();
    DataSection data = SettingsPresenter::present(input).data;
    EXPECT_EQ(data.databasePath, "/home/u/.local/share/Quarn/quarn.sqlite");
    EXPECT_EQ(data.size, "—");
    EXPECT_EQ(data.retention, "details 14 days · hourly 180 days · daily snapshots forever");
    EXPECT_TRUE(data.tables.empty());

    input.dbSize = 3 * 1024 * 1024;
    input.dbStats = {{"instance", 42}, {"sample", 9'876'543'210}, {"note", 0}};
    data = SettingsPresenter::present(input).data;
    EXPECT_EQ(data.size, "3 MB");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"instance", "42"}, {"sample", "9876543210"}, {"note", "0"}};
    EXPECT_EQ(data.tables, expected);
}

// In Chinese, the counts 312 and 123456 still appear in the texts. The build text equals the
// untranslated buildText constant.
TEST_F(SettingsPresenterTest, ChineseTextsOfTheFigures) {
    L10n::setLanguage(AppLanguage::chinese, false);
    SettingsInput input = base();
    input.selfUsage = SelfCostInput{{}, {}, {}, {}, stats()};
    input.agentStatus = CollectorInput{false, std::nullopt, static_cast<int64_t>(now) - 600, std::nullopt};
    const SettingsPage page = SettingsPresenter::present(input);
    EXPECT_EQ(page.headers[0], "语言");
    EXPECT_EQ(page.collector.status, "未运行");
    EXPECT_NE(page.selfCost.rows[0].detail.find("312"), std::string::npos);
    EXPECT_NE(page.selfCost.database.find("123456"), std::string::npos);
    EXPECT_EQ(page.about.build, SettingsPresenter::buildText);
}

}  // namespace
}  // namespace quarn
