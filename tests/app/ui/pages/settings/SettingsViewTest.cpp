// What only the widgets can show: the collector buttons stay disabled while
// the page's own install or removal runs, the metric choice lands in the
// settings at once, a language switch re-renders every text of the page in
// one step and stores the choice, and the permission, privacy and folder
// controls reach the model, the telemetry client and the desktop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/SettingsState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/pages/settings/SegmentedPicker.h"
#include "app/ui/pages/settings/SettingsView.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/Sidebar.h"
#include "kit/telemetry/TelemetryClient.h"

namespace quarn {
namespace {

// Each path or URL the page hands to the desktop is kept in call order, so tests can compare exact
// lists. copyText keeps nothing because no test in this file reads it.
class RecordingDesktop final : public DesktopServices {
public:
    void revealFile(const std::string& path) override { revealed.push_back(path); }
    void openFolder(const std::string& path) override { opened.push_back(path); }
    void openURL(const std::string& url) override { urls.push_back(url); }
    void copyText(const std::string&) override {}
    std::vector<std::string> revealed;
    std::vector<std::string> opened;
    std::vector<std::string> urls;
};

// Every label and button text of a widget tree, in creation order.
QStringList visibleTexts(const QWidget& root) {
    // Labels are collected before buttons, so two lists compare equal only when both the texts and
    // their order match. The language round trip below relies on that.
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>()) texts << label->text();
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
}

// The fixture builds a real AppModel over the fakes' services, then a SettingsView over that
// model. Tests change the fakes or replace telemetry before calling build(), because build() is
// where both are handed to the model and the page.
class SettingsViewTest : public testing::Test {
protected:
    // The language is set through a static call and so outlives a test; starting each test in
    // English keeps the expected texts stable.
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override {
        // The view is released before the model it was built on. A zero-millisecond shutdown stops
        // the model without waiting before it is destroyed.
        view.reset();
        if (model) model->shutdown(std::chrono::milliseconds(0));
        model.reset();
        // English is restored because the window test ends with the language switched to Chinese.
        L10n::setLanguage(AppLanguage::english, false);
    }
    void build() {
        // Only telemetry is swapped into the copied services, so the privacy tests inspect the
        // same client the model writes to.
        ModelServices services = fakes.services();
        services.telemetry = telemetry;
        model = std::make_unique<AppModel>(std::move(services));
        // start() followed by settle() lets the model's first loads finish, so the view opens on a
        // settled model.
        model->start();
        fakes.settle();
        // The fixed paths let the folder test compare exact strings. The constant now keeps any
        // time-based text the same on every run.
        pageServices.desktop = desktop;
        // An update check only bumps this counter; the folder test expects exactly 1 after one
        // click.
        pageServices.checkForUpdates = [this] { ++updateChecks; };
        pageServices.bundleVersion = "2.3.4";
        pageServices.databasePath = "/tmp/q/Quarn/quarn.sqlite";
        pageServices.logFile = "/tmp/q/Quarn/Logs/agent.log";
        pageServices.dataFolder = "/tmp/q/Quarn";
        pageServices.now = [] { return 1'700'000'000.0; };
        // The view is built last, once the model has settled. The 900 by 800 size gives its
        // layouts room.
        view = std::make_unique<SettingsView>(*model, pageServices);
        view->resize(900, 800);
    }

    // The fakes hold the collector, notifier, clock and defaults that tests set before build() and
    // advance with settle().
    FakeModelServices fakes;
    // A build with a service host; the client has no transport, so nothing leaves the test.
    std::shared_ptr<TelemetryClient> telemetry = std::make_shared<TelemetryClient>(*fakes.defaults, nullptr, [] {
        // The context is built in an immediately invoked lambda so the member can be initialised
        // in place; only baseURL is set.
        TelemetryClient::Context context;
        context.baseURL = TelemetryClient::serviceBase("telemetry.invalid");
        return context;
    }());
    // The same desktop goes into the page's services, so every call the page makes lands in these
    // vectors.
    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    int updateChecks = 0;
    // pageServices is filled in build(). The window test reuses it, so a rebuilt page gets the
    // same desktop and paths.
    SettingsViewServices pageServices;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, InstallDisablesBothCollectorButtonsUntilTheModelReturns) {
    // Giving the collector a binary path lets the install succeed, so this test sees the busy
    // state end on success.
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    build();
    ASSERT_TRUE(view->installButton()->isEnabled());
    // Between the click and settle() the request is still queued, which is the only moment the
    // busy state can be seen.
    view->installButton()->click();
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->installButton()->isEnabled());
    EXPECT_FALSE(view->removeButton()->isEnabled());
    // Only the two collector buttons lock; opening the log stays possible while the page is busy.
    EXPECT_TRUE(view->openLogButton()->isEnabled());
    // settle() runs the queued install, whose answer ends the busy state and re-enables both
    // buttons.
    fakes.settle();
    EXPECT_EQ(fakes.collector->installs.size(), 1u);
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(view->installButton()->isEnabled());
    EXPECT_TRUE(view->removeButton()->isEnabled());
}

TEST_F(SettingsViewTest, AFailedInstallAlsoEndsTheBusyState) {
    build();  // no collector program: the model answers with an error toast
    // The busy state must end on the error answer too, or both buttons would stay disabled.
    view->installButton()->click();
    fakes.settle();
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(view->installButton()->isEnabled());
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_TRUE(model->toast()->isError);
}

TEST_F(SettingsViewTest, RemovalStaysBusyThroughTheModelsHalfSecondWait) {
    build();
    // Unlike install, removal stays busy after the uninstall call has returned, until the model's
    // wait has passed on the clock.
    view->removeButton()->click();
    fakes.settle();
    EXPECT_EQ(fakes.collector->uninstalls, 1);
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->removeButton()->isEnabled());
    // Advancing the fakes' clock by 0.6 passes the half-second wait named in the test; settle()
    // then lets the model finish it.
    fakes.clock->advance(0.6);
    fakes.settle();
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(view->removeButton()->isEnabled());
    EXPECT_TRUE(view->installButton()->isEnabled());
}

TEST_F(SettingsViewTest, MetricChoiceIsStoredAtOnce) {
    // The stored "battery" matches no segment, so the picker opens with nothing selected, as the
    // next check shows.
    fakes.defaults->set(SettingsState::menuBarMetricKey, std::string("battery"));
    build();
    EXPECT_FALSE(view->metricPicker()->selected().has_value());
    // Segment 1 stores "cpu" and segment 3 stores "pressure". Each value is read back before any
    // settle(), so the write happens inside the click.
    view->metricPicker()->segment(1)->click();
    EXPECT_EQ(fakes.defaults->stringFor(SettingsState::menuBarMetricKey), std::optional<std::string>("cpu"));
    EXPECT_EQ(view->metricPicker()->selected(), std::optional<int>(1));
    view->metricPicker()->segment(3)->click();
    EXPECT_EQ(fakes.defaults->stringFor(SettingsState::menuBarMetricKey), std::optional<std::string>("pressure"));
}

TEST_F(SettingsViewTest, LanguageSwitchRendersEveryTextAgainAndStoresTheChoice) {
    build();
    // The English texts are captured first so the round trip can be compared against them at the
    // end.
    const QStringList english = visibleTexts(*view);
    ASSERT_TRUE(english.contains("Self cost"));
    ASSERT_TRUE(english.contains("Install and start"));

    // One click changes three places: the model's setting, the resolved L10n language and the
    // stored key, as "zh-Hans".
    view->languagePicker()->segment(1)->click();
    EXPECT_EQ(model->settings().language(), AppLanguage::chinese);
    EXPECT_EQ(L10n::resolved(), AppLanguage::chinese);
    EXPECT_EQ(fakes.defaults->stringFor(L10n::defaultsKey), std::optional<std::string>("zh-Hans"));
    // The texts are read again from the same view without rebuilding it, so the page has
    // re-rendered itself in place.
    const QStringList chinese = visibleTexts(*view);
    EXPECT_FALSE(chinese.contains("Self cost"));
    EXPECT_FALSE(chinese.contains("Install and start"));
    EXPECT_TRUE(chinese.contains("语言"));
    // The two language names read the same in both languages.
    EXPECT_TRUE(chinese.contains("English"));
    EXPECT_TRUE(chinese.contains("简体中文"));
    EXPECT_EQ(view->languagePicker()->selected(), std::optional<int>(1));

    // Switching back must yield exactly the English list in the same order, so no text stays
    // untranslated or is added twice.
    view->languagePicker()->segment(0)->click();
    EXPECT_EQ(visibleTexts(*view), english);
    EXPECT_EQ(fakes.defaults->stringFor(L10n::defaultsKey), std::optional<std::string>("en"));
}

TEST_F(SettingsViewTest, EnableAsksAgainAfterARefusalAndDisappearsOnAGrant) {
    // With authorized and granted both false, the first request is refused.
    fakes.notifier->authorized = false;
    fakes.notifier->granted = false;
    build();
    // show() is needed because isVisible() reports false for a widget whose window was never
    // shown.
    view->show();
    ASSERT_FALSE(model->settings().notificationsAuthorized());
    ASSERT_TRUE(view->enableNotificationsButton()->isVisible());
    view->enableNotificationsButton()->click();
    fakes.settle();
    EXPECT_EQ(fakes.notifier->requests, 1);
    // After a refusal the button stays visible and enabled, so the user can ask again.
    EXPECT_TRUE(view->enableNotificationsButton()->isVisible());
    EXPECT_TRUE(view->enableNotificationsButton()->isEnabled());
    EXPECT_EQ(view->shown().permissions.notificationsStatus, "Not enabled");
    // Once granted is true, the second request succeeds; the button hides and the status reads
    // "Enabled".
    fakes.notifier->granted = true;
    view->enableNotificationsButton()->click();
    fakes.settle();
    EXPECT_EQ(fakes.notifier->requests, 2);
    EXPECT_FALSE(view->enableNotificationsButton()->isVisible());
    EXPECT_EQ(view->shown().permissions.notificationsStatus, "Enabled");
}

TEST_F(SettingsViewTest, PrivacySwitchesWriteTheModelAndTheClient) {
    build();
    // Crash reports start checked with the client the fixture built with a service base.
    ASSERT_TRUE(view->crashReportsSwitch()->isChecked());
    // One click writes through three layers: the model's setting, the telemetry client, and the
    // client's key in the defaults.
    view->crashReportsSwitch()->click();
    EXPECT_FALSE(model->settings().crashReportsEnabled());
    EXPECT_FALSE(telemetry->crashReportsEnabled());
    EXPECT_EQ(fakes.defaults->boolFor(TelemetryClient::crashReportsEnabledKey), std::optional<bool>(false));
    view->telemetrySwitch()->click();
    EXPECT_FALSE(model->settings().telemetryEnabled());
    EXPECT_FALSE(telemetry->telemetryEnabled());
    EXPECT_FALSE(view->telemetrySwitch()->isChecked());
}

// A build without a service host sends nothing: both switches show off and
// cannot be changed, whatever is stored, and the caption says why.
TEST_F(SettingsViewTest, ABuildWithoutAServiceShowsThePrivacySwitchesOff) {
    // The empty Context sets no baseURL, which the page shows as a build without a service host.
    telemetry = std::make_shared<TelemetryClient>(*fakes.defaults, nullptr, TelemetryClient::Context{});
    build();
    EXPECT_FALSE(view->telemetrySwitch()->isChecked());
    EXPECT_FALSE(view->crashReportsSwitch()->isChecked());
    EXPECT_FALSE(view->telemetrySwitch()->isEnabled());
    EXPECT_FALSE(view->crashReportsSwitch()->isEnabled());
    EXPECT_EQ(view->shown().privacy.caption,
              "This build sends nothing: it was built without a service for install counts and crash reports.");
    // The page only shows the switches off and locked; the client's stored choice stays true.
    EXPECT_TRUE(telemetry->telemetryEnabled()) << "the stored switch is left as it was";
}

// The page's services name no feed, as in a build configured without one.
TEST_F(SettingsViewTest, ABuildWithoutAnUpdateFeedSaysSoUnderTheVersion) {
    // pageServices names no update feed, so the page shows the caption below under the version.
    build();
    const QString caption = QStringLiteral(
        "This build has no update feed, so Quarn never looks for a newer version. It never downloads or installs "
        "anything.");
    // The caption is matched whole, product name included, against every label and button text.
    EXPECT_TRUE(visibleTexts(*view).contains(caption));
}

TEST_F(SettingsViewTest, FolderButtonsGoToTheDesktopAndNoSettingsPaneIsOffered) {
    build();
    view->openLogButton()->click();
    view->openDataFolderButton()->click();
    view->checkUpdatesButton()->click();
    // The log file is revealed in its folder while the data folder is opened, and neither goes
    // through openURL.
    EXPECT_EQ(desktop->revealed, std::vector<std::string>{"/tmp/q/Quarn/Logs/agent.log"});
    EXPECT_EQ(desktop->opened, std::vector<std::string>{"/tmp/q/Quarn"});
    EXPECT_TRUE(desktop->urls.empty());
    // The update button only calls checkForUpdates, and one click gives exactly one call.
    EXPECT_EQ(updateChecks, 1);
    // The desktop has no Full Disk Access pane: no row or button stands for one.
    for (const QString& text : visibleTexts(*view)) {
        // Every visible text is scanned, so no label or button may name the pane.
        EXPECT_FALSE(text.contains(QStringLiteral("Full Disk Access"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("System Settings"))) << text.toStdString();
    }
}

TEST_F(SettingsViewTest, FiguresFollowTheHistoryRefresh) {
    build();
    // Before any refresh the collector shows "Not running" and the data section lists no tables.
    EXPECT_EQ(view->shown().collector.status, "Not running");
    EXPECT_TRUE(view->shown().data.tables.empty());
    // Changing the collector's status alone shows nothing new; the reload click plus settle()
    // bring it onto the page.
    fakes.collector->currentStatus.running = true;
    fakes.collector->currentStatus.pid = 777;
    view->reloadButton()->click();
    fakes.settle();
    EXPECT_EQ(view->shown().collector.status, "Running");
    // The pid is shown with a "pid " prefix, so 777 reads "pid 777".
    EXPECT_EQ(view->shown().collector.pid, std::optional<std::string>("pid 777"));
}

// The window's own texts: menu titles and sidebar rows.
QStringList windowTexts(MainWindow& window) {
    // Menu titles come first, then sidebar rows, so index k names the same item in both the
    // English and the Chinese lists.
    QStringList texts;
    for (const QAction* menu : window.menuBar()->actions()) texts << menu->text();
    for (int k = 0; k < window.sidebar()->count(); ++k) texts << window.sidebar()->item(k)->text();
    return texts;
}

TEST_F(SettingsViewTest, ALanguageSwitchRelabelsTheWholeWindowAndRebuildsThePage) {
    build();
    ShellHooks hooks;
    // The window makes its pages through this hook, so the page for the settings tab is a
    // SettingsView over the fixture's services.
    hooks.makePage = [this](Tab, AppModel& shared, QWidget* parent) -> QWidget* {
        return new SettingsView(shared, pageServices, parent);
    };
    // defer drops every callback, so no relabel or rebuild seen below goes through it.
    hooks.defer = [](int, std::function<void()>) {};
    hooks.now = [] { return 1'700'000'000.0; };
    MainWindow window(*model, hooks, CommandHandlers{});
    window.setTab(Tab::settings);
    auto* page = qobject_cast<SettingsView*>(window.page());
    ASSERT_NE(page, nullptr);
    const QStringList english = windowTexts(window);
    // The QPointer turns null when the old page is deleted, which is how the rebuild is detected.
    QPointer<SettingsView> before(page);

    // The picker's own click switches the language; the window relabels
    // itself and rebuilds the page once that click has returned.
    page->languagePicker()->segment(1)->click();
    // processEvents() runs the work queued by the click, including the old page's deletion.
    QApplication::processEvents();
    const QStringList chinese = windowTexts(window);
    ASSERT_EQ(chinese.size(), english.size());
    for (int k = 0; k < english.size(); ++k) {
        // Every menu title and sidebar row except the product name must change with the language.
        if (english[k] == "Quarn") continue;  // the product name stays
        EXPECT_NE(chinese[k], english[k]) << english[k].toStdString();
    }
    auto* rebuilt = qobject_cast<SettingsView*>(window.page());
    ASSERT_NE(rebuilt, nullptr);
    // The old page was deleted rather than relabelled, so the window built a new one.
    EXPECT_TRUE(before.isNull());
    EXPECT_TRUE(visibleTexts(*rebuilt).contains("语言"));
}

// The segments of a picker form one row: a Chinese label, whose font is
// taller, gives its segment no other height or place than the others'.
TEST(SegmentedPickerTest, SegmentsShareOneHeight) {
    SegmentedPicker picker;
    // English and Chinese labels are mixed so that segment 1 carries the taller font.
    picker.setChoices({QStringLiteral("English"), QStringLiteral("简体中文"), QStringLiteral("System")}, 0);
    picker.show();
    // Segment geometry is read only after processEvents(), once the shown picker has had its
    // layout applied.
    QApplication::processEvents();
    // Every segment from index 1 is compared with segment 0, both for its top edge and for its
    // height.
    for (int k = 1; k < picker.count(); ++k) {
        EXPECT_EQ(picker.segment(k)->geometry().top(), picker.segment(0)->geometry().top()) << k;
        EXPECT_EQ(picker.segment(k)->height(), picker.segment(0)->height()) << k;
    }
}

}  // namespace
}  // namespace quarn
