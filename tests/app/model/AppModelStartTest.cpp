// Creation and the once-only start-up: what runs where, what runs once,
// and what a store that will not open leaves behind.
#include <fstream>
#include <limits>

#include <sqlite3.h>

#include "ModelTestSupport.h"
#include "app/model/HistoryLoader.h"
#include "app/model/HistoryState.h"
#include "app/model/SettingsState.h"
#include "kit/telemetry/TelemetryClient.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "testlib/TestSupport.h"

namespace quarn::test {
namespace {

using StartTest = ModelTest;

TEST_F(StartTest, StartingTwiceDoesTheWorkOnce) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    fakes.collector->currentStatus.installed = true;
    create();
    model->start();
    model->start();
    fakes.settle();

    EXPECT_TRUE(model->isStarted());
    EXPECT_EQ(*fakes.opens, 1);
    EXPECT_EQ(*fakes.samplersMade, 1);
    EXPECT_EQ(fakes.sampler->samples, 1);
    EXPECT_EQ(fakes.collector->ensured, std::vector<std::string>{"/opt/quarn/QuarnAgent"});
    EXPECT_EQ(fakes.crashes->installs, 1);
    EXPECT_EQ(fakes.crashes->uploads, 1);
    // One loop: one pause pending, and one sample per pause.
    EXPECT_EQ(fakes.clock->pendingCalls(), 1u);
    advance(AppModel::livePauseSeconds);
    EXPECT_EQ(fakes.sampler->samples, 2);
    EXPECT_EQ(fakes.clock->pendingCalls(), 1u);
}

TEST_F(StartTest, BlockingWorkWaitsForItsExecutors) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    fakes.collector->currentStatus.installed = true;
    create();
    model->start();
    // Nothing has run on the GUI thread: the legacy removal, the status
    // check, the upgrade, the store open and the first sample all queue.
    EXPECT_EQ(fakes.collector->legacyRemovals, 0);
    EXPECT_EQ(fakes.collector->statusReads, 0);
    EXPECT_TRUE(fakes.collector->ensured.empty());
    EXPECT_EQ(*fakes.opens, 0);
    EXPECT_EQ(fakes.sampler->samples, 0);
    EXPECT_EQ(fakes.crashes->uploads, 0);

    fakes.utility->runAll();
    EXPECT_EQ(fakes.collector->legacyRemovals, 1);
    EXPECT_EQ(fakes.collector->ensured.size(), 1u);
    EXPECT_EQ(*fakes.opens, 0);
    fakes.history->runOne();
    EXPECT_EQ(*fakes.opens, 1);  // the history thread's first job opens the store
}

TEST_F(StartTest, NoUpgradeWithoutAnInstalledCollector) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    createAndStart();
    EXPECT_TRUE(fakes.collector->ensured.empty());
}

// The app moved or was replaced: its entry still starts the old agent, so
// the collector does not read as installed here, and the upgrade points the
// entry at this app's agent.
TEST_F(StartTest, AnEntryForAnotherAgentIsUpgraded) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    fakes.collector->currentStatus.plistPath = "/home/u/.config/autostart/com.ostrivel.quarn.agent.desktop";
    createAndStart();
    EXPECT_EQ(fakes.collector->ensured, std::vector<std::string>{"/opt/quarn/QuarnAgent"});
}

TEST_F(StartTest, CreationReadsSettingsAndPermission) {
    fakes.notifier->authorized = true;
    create();
    EXPECT_TRUE(model->settings().showOnboarding());
    EXPECT_FALSE(model->settings().notificationsAuthorized());
    model->start();
    fakes.settle();
    EXPECT_TRUE(model->settings().notificationsAuthorized());

    fakes.defaults->set(SettingsState::onboardingDoneKey, true);
    create();
    EXPECT_FALSE(model->settings().showOnboarding());
}

// A settings file the app cannot read may hold the language, the install ID
// and the privacy opt-outs: it is moved aside whole before anything is
// written, and install counts and crash reports do not turn back on.
TEST_F(StartTest, UnreadableSettingsAreSetAsideAndThePrivacySwitchesStayOff) {
    test::TempDir dir;
    const auto file = dir / "com.ostrivel.quarn.plist";
    const std::string broken = "<plist><dict><key>QuarnTelemetryEnabled</key><false/><key>QuarnLanguage</key>";
    test::writeFile(file, broken);
    auto defaults = std::make_shared<FileUserDefaults>(file);
    auto telemetry = std::make_shared<TelemetryClient>(*defaults, nullptr, TelemetryClient::Context{});
    ModelServices services = fakes.services();
    services.defaults = defaults;
    services.telemetry = telemetry;
    services.configureLanguage = [](UserDefaults& settings) { settings.set("QuarnLanguage", std::string("system")); };
    model = std::make_unique<AppModel>(std::move(services));

    EXPECT_EQ(test::readFile(dir / "com.ostrivel.quarn.plist.bad"), broken);
    FileUserDefaults written(file);
    EXPECT_EQ(written.boolFor(TelemetryClient::telemetryEnabledKey), false);
    EXPECT_EQ(written.boolFor(TelemetryClient::crashReportsEnabledKey), false);
    EXPECT_EQ(written.stringFor("QuarnLanguage"), "system");
    EXPECT_FALSE(model->settings().telemetryEnabled());
    EXPECT_FALSE(model->settings().crashReportsEnabled());
}

TEST_F(StartTest, StoreThatWillNotOpenIsRetriedEachHistoryInterval) {
    *fakes.openFailure = "unable to open database file";
    fakes.collector->currentStatus.installed = true;
    fakes.collector->currentStatus.running = true;
    fakes.collector->currentStatus.pid = 777;
    createAndStart();

    ASSERT_TRUE(model->history().historyError());
    EXPECT_NE(model->history().historyError()->find("unable to open database file"), std::string::npos);
    ASSERT_TRUE(model->history().historyOpenFailure());
    EXPECT_NE(model->history().historyOpenFailure()->reason.find("unable to open database file"), std::string::npos);
    EXPECT_FALSE(model->history().hasHistory());
    // The collector's state is read without a store: the footer sees it running.
    ASSERT_TRUE(model->history().agentStatus());
    EXPECT_TRUE(model->history().agentStatus()->running);
    const int afterStart = *fakes.opens;
    EXPECT_EQ(afterStart, 2);  // start-up's open and the first tick's refresh

    // The live loop goes on; the open is not tried on every tick.
    advance(AppModel::livePauseSeconds);
    advance(AppModel::livePauseSeconds);
    EXPECT_EQ(fakes.sampler->samples, 3);
    EXPECT_EQ(*fakes.opens, afterStart);

    // Once the store can be opened, the next refresh opens it and clears the error.
    fakes.openFailure->reset();
    for (int i = 0; i < 31; ++i) advance(AppModel::livePauseSeconds);
    EXPECT_EQ(*fakes.opens, afterStart + 1);
    EXPECT_TRUE(model->history().hasHistory());
    EXPECT_FALSE(model->history().historyError());
    EXPECT_FALSE(model->history().historyOpenFailure());
    EXPECT_TRUE(model->history().lastHistoryAt());
}

// Runs one SQL script on a new SQLite file of the test's own.
void writeDatabase(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The pages say which file could not be opened and why: the model keeps
// both, and lets go of them once the file opens.
TEST_F(StartTest, AHistoryFileThatWillNotOpenIsNamedWithItsReason) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;  // part of the reason
    };
    const std::vector<Case> cases = {
        {"garbage", [](const std::filesystem::path& file) { std::ofstream(file) << std::string(4096, 'x'); },
         "file is not a database"},
        {"a newer schema", [](const std::filesystem::path& file) { writeDatabase(file, "PRAGMA user_version = 9;"); },
         "newer"},
        {"another program's database",
         [](const std::filesystem::path& file) { writeDatabase(file, "CREATE TABLE places (url TEXT);"); },
         "another program's tables (places)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const Folders folders = Folders::under(tmp.path());
        const std::filesystem::path file = tmp / "quarn.sqlite";
        c.make(file);
        FakeModelServices local;
        ModelServices services = local.services();
        services.openHistory = [file, folders, clock = local.clock]() -> std::unique_ptr<HistorySource> {
            return std::make_unique<HistoryLoader>(file, *clock, folders);
        };
        AppModel opened(services);
        opened.start();
        local.settle();

        ASSERT_TRUE(opened.history().historyOpenFailure().has_value());
        EXPECT_EQ(opened.history().historyOpenFailure()->path, file.string());
        EXPECT_NE(opened.history().historyOpenFailure()->reason.find(c.reason), std::string::npos)
            << opened.history().historyOpenFailure()->reason;
        ASSERT_TRUE(opened.history().historyError().has_value());
        EXPECT_NE(opened.history().historyError()->find(file.string()), std::string::npos);

        // Put right, the next open clears it.
        std::filesystem::remove(file);
        for (int i = 0; i < 31; ++i) {
            local.clock->advance(AppModel::livePauseSeconds);
            local.settle();
        }
        EXPECT_TRUE(opened.history().hasHistory());
        EXPECT_FALSE(opened.history().historyOpenFailure().has_value());
        opened.shutdown(std::chrono::milliseconds(0));
    }
}

TEST_F(StartTest, WithoutStoreHistoryOperationsReturnAtOnce) {
    *fakes.openFailure = "unable to open database file";
    createAndStart();
    const std::size_t queued = fakes.history->posted();
    model->history().loadSeries(growthRow(5, "a"), 24);
    model->history().loadEnergyUsage(6);
    model->history().setTimelineDays(30);
    fakes.settle();
    EXPECT_EQ(fakes.history->posted(), queued);
    EXPECT_FALSE(model->history().selectedGrowthID());
    EXPECT_EQ(model->history().energyHours(), 6);
    EXPECT_EQ(model->history().timelineDays(), 30);
}

struct DaysCase {
    const char* name;
    std::optional<std::string> value;
    int64_t expected;
};

class QuarnDaysTest : public ModelTest, public ::testing::WithParamInterface<DaysCase> {};

TEST_P(QuarnDaysTest, SetsTheTimelineWindowAtCreation) {
    if (GetParam().value) fakes.environment->set("QUARN_DAYS", *GetParam().value);
    create();
    EXPECT_EQ(model->history().timelineDays(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, QuarnDaysTest,
    ::testing::Values(DaysCase{"absent", std::nullopt, 7}, DaysCase{"empty", "", 7}, DaysCase{"thirty", "30", 30},
                      DaysCase{"plus", "+3", 3}, DaysCase{"minus", "-2", -2}, DaysCase{"suffix", "7d", 7},
                      DaysCase{"leadingBlank", " 7", 7}, DaysCase{"trailingBlank", "7 ", 7},
                      DaysCase{"signOnly", "-", 7}, DaysCase{"twoSigns", "+-3", 7}, DaysCase{"zero", "0", 0},
                      DaysCase{"int64Max", "9223372036854775807", 9223372036854775807},
                      DaysCase{"int64Min", "-9223372036854775808", std::numeric_limits<int64_t>::min()},
                      DaysCase{"overflow", "9223372036854775808", 7},
                      DaysCase{"underflow", "-9223372036854775809", 7},
                      DaysCase{"huge", "99999999999999999999999999", 7}, DaysCase{"fraction", "3.5", 7},
                      DaysCase{"fullWidthDigit", "\xef\xbc\x93", 7}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::test
