// What only the sheet's widgets can show: the footer buttons of each page and
// where they lead, Return pressing only Continue or Start Quarn, the finish
// routine storing the flag while Escape and the close button do not, the
// collector button's busy state across page changes and after a failed
// install, the status read again a few seconds after an install, the
// privacy switches reaching the model and the telemetry client, and the
// finish page's note on what closing the window does.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/SettingsState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/pages/onboarding/OnboardingView.h"
#include "kit/telemetry/TelemetryClient.h"

namespace quarn {
namespace {

// A key press as the focused widget gets it; unhandled keys travel to the dialog.
void pressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

class OnboardingViewTest : public testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override {
        view.reset();
        if (model) model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    void build() {
        fakes.notifier->authorized = false;
        ModelServices services = fakes.services();
        services.telemetry = telemetry;
        model = std::make_unique<AppModel>(std::move(services));
        model->start();
        fakes.settle();
        view = std::make_unique<OnboardingView>(*model);
        view->show();
    }
    bool stored() const { return fakes.defaults->boolFor(SettingsState::onboardingDoneKey).value_or(false); }
    void pressReturnOn(QWidget* target) {
        target->setFocus();
        pressKey(target, Qt::Key_Return);
    }

    FakeModelServices fakes;
    // A build with a service host; the client has no transport, so nothing leaves the test.
    std::shared_ptr<TelemetryClient> telemetry = std::make_shared<TelemetryClient>(*fakes.defaults, nullptr, [] {
        TelemetryClient::Context context;
        context.baseURL = TelemetryClient::serviceBase("telemetry.invalid");
        return context;
    }());
    std::unique_ptr<AppModel> model;
    std::unique_ptr<OnboardingView> view;
};

TEST_F(OnboardingViewTest, FooterButtonsWalkThePagesAndStartFinishes) {
    build();
    EXPECT_EQ(view->size(), QSize(600, 470));
    EXPECT_EQ(view->shownPage(), 0);
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_EQ(view->primaryButton()->text(), "Continue");

    view->primaryButton()->click();
    EXPECT_EQ(view->shownPage(), 1);
    EXPECT_TRUE(view->backButton()->isVisible());
    view->primaryButton()->click();
    EXPECT_EQ(view->shownPage(), 2);
    EXPECT_EQ(view->primaryButton()->text(), "Start Quarn");
    view->backButton()->click();
    EXPECT_EQ(view->shownPage(), 1);
    view->primaryButton()->click();
    EXPECT_FALSE(stored());

    view->primaryButton()->click();
    EXPECT_TRUE(stored());
    EXPECT_FALSE(model->settings().showOnboarding());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(OnboardingViewTest, SkipOnTheFirstPageStoresTheFlag) {
    build();
    ASSERT_TRUE(model->settings().showOnboarding());
    view->skipButton()->click();
    EXPECT_TRUE(stored());
    EXPECT_FALSE(model->settings().showOnboarding());
    EXPECT_EQ(view->result(), QDialog::Accepted);
}

TEST_F(OnboardingViewTest, ReturnOnBackStillPressesTheFooterButton) {
    build();
    view->primaryButton()->click();
    pressReturnOn(view->backButton());
    EXPECT_EQ(view->shownPage(), 2);
    EXPECT_FALSE(stored());
}

TEST_F(OnboardingViewTest, EscapeAndTheCloseButtonAreNotRemembered) {
    build();
    view->primaryButton()->click();
    pressKey(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->result(), QDialog::Rejected);
    EXPECT_FALSE(stored());

    view = std::make_unique<OnboardingView>(*model);
    view->show();
    EXPECT_EQ(view->shownPage(), 0);  // a new sheet starts afresh
    view->close();
    EXPECT_EQ(view->result(), QDialog::Rejected);
    EXPECT_FALSE(stored());
}

TEST_F(OnboardingViewTest, ReturnPressesOnlyContinueOrStart) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    build();
    view->primaryButton()->click();  // permissions page
    pressReturnOn(view->installButton());
    EXPECT_EQ(view->shownPage(), 2);
    EXPECT_FALSE(view->state().installing);
    pressReturnOn(view->crashReportsSwitch());
    EXPECT_TRUE(view->crashReportsSwitch()->isChecked());  // Return does not toggle it
    EXPECT_TRUE(stored());                                  // it pressed Start Quarn
    EXPECT_EQ(view->result(), QDialog::Accepted);
    fakes.settle();
    EXPECT_TRUE(fakes.collector->installs.empty());
}

TEST_F(OnboardingViewTest, InstallStaysBusyAcrossPagesUntilTheModelReturns) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    build();
    view->primaryButton()->click();
    view->installButton()->click();
    EXPECT_EQ(view->installButton()->text(), "Installing…");
    EXPECT_FALSE(view->installButton()->isEnabled());
    view->backButton()->click();
    view->primaryButton()->click();
    EXPECT_TRUE(view->state().installing);
    EXPECT_FALSE(view->installButton()->isEnabled());

    fakes.collector->currentStatus.running = true;
    fakes.collector->currentStatus.pid = 900;
    fakes.settle();
    EXPECT_FALSE(view->state().installing);
    EXPECT_FALSE(view->installButton()->isVisible());
    EXPECT_EQ(view->cardDetail(1)->text(), "Running. It samples once a minute and starts at login.");
}

TEST_F(OnboardingViewTest, AFailedInstallOffersTheInstallAgainWithTheInstallersError) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    fakes.collector->installFailure = "systemctl --user enable quarn-agent.service failed: exit 1";
    build();
    view->primaryButton()->click();
    view->installButton()->click();
    fakes.settle();
    EXPECT_FALSE(view->state().installing);
    EXPECT_TRUE(view->installButton()->isEnabled());
    EXPECT_EQ(view->installButton()->text(), "Install collector");
    ASSERT_TRUE(model->toast().has_value());
    EXPECT_TRUE(model->toast()->isError);
    EXPECT_NE(model->toast()->text.find("systemctl --user enable"), std::string::npos);
}

TEST_F(OnboardingViewTest, StatusIsReadAgainAFewSecondsAfterAnInstall) {
    fakes.collector->binaryPath = "/opt/quarn/QuarnAgent";
    fakes.collector->startsRunning = false;
    build();
    view->primaryButton()->click();
    view->installButton()->click();
    fakes.settle();  // installed, but the service has not started yet
    EXPECT_EQ(view->installButton()->text(), "Install collector");
    EXPECT_TRUE(view->installButton()->isVisible());

    fakes.collector->currentStatus.running = true;
    fakes.collector->currentStatus.pid = 901;
    fakes.clock->advance(OnboardingPresenter::statusRecheckSeconds - 0.5);
    fakes.settle();
    EXPECT_TRUE(view->installButton()->isVisible());
    fakes.clock->advance(0.5);
    fakes.settle();
    EXPECT_FALSE(view->installButton()->isVisible());
    EXPECT_EQ(view->cardDetail(1)->text(), "Running. It samples once a minute and starts at login.");
}

TEST_F(OnboardingViewTest, NotificationRequestPublishesTheAnswer) {
    build();
    view->primaryButton()->click();
    EXPECT_EQ(view->notificationsButton()->text(), "Enable");
    fakes.notifier->granted = false;
    view->notificationsButton()->click();
    fakes.settle();
    EXPECT_FALSE(view->state().requesting);
    EXPECT_EQ(view->notificationsButton()->text(), "Enable");
    EXPECT_TRUE(view->notificationsButton()->isEnabled());

    fakes.notifier->granted = true;
    view->notificationsButton()->click();
    fakes.settle();
    EXPECT_TRUE(model->settings().notificationsAuthorized());
    EXPECT_EQ(view->notificationsButton()->text(), "Enabled");
    EXPECT_FALSE(view->notificationsButton()->isEnabled());
    EXPECT_EQ(fakes.notifier->requests, 2);
}

TEST_F(OnboardingViewTest, PrivacySwitchesReachTheModelAndTheClient) {
    build();
    ASSERT_TRUE(view->telemetrySwitch()->isChecked());
    ASSERT_TRUE(view->crashReportsSwitch()->isChecked());
    view->telemetrySwitch()->click();
    view->crashReportsSwitch()->click();
    EXPECT_FALSE(model->settings().telemetryEnabled());
    EXPECT_FALSE(telemetry->telemetryEnabled());
    EXPECT_FALSE(model->settings().crashReportsEnabled());
    EXPECT_FALSE(telemetry->crashReportsEnabled());

    model->settings().setCrashReportsEnabled(true);  // as the settings page would
    EXPECT_TRUE(view->crashReportsSwitch()->isChecked());
}

// A build without a service host: the finish page shows both switches off
// and disabled and says once that this build sends nothing.
TEST_F(OnboardingViewTest, ABuildWithoutAServiceSaysItSendsNothing) {
    telemetry = std::make_shared<TelemetryClient>(*fakes.defaults, nullptr, TelemetryClient::Context{});
    build();
    view->primaryButton()->click();
    view->primaryButton()->click();
    EXPECT_FALSE(view->telemetrySwitch()->isChecked());
    EXPECT_FALSE(view->telemetrySwitch()->isEnabled());
    EXPECT_FALSE(view->crashReportsSwitch()->isChecked());
    EXPECT_FALSE(view->crashReportsSwitch()->isEnabled());
    QStringList notes;
    for (const QLabel* label : view->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) notes << label->text();
    }
    EXPECT_TRUE(notes.contains(
        "This build sends nothing: it was built without a service for install counts and crash reports."))
        << notes.join("\n").toStdString();
    for (const QString& note : notes) EXPECT_FALSE(note.contains("how many people use Quarn")) << note.toStdString();
}

TEST_F(OnboardingViewTest, LanguageSwitchRendersTheTextsAgain) {
    build();
    L10n::setLanguage(AppLanguage::chinese, false);
    model->settings().setLanguage(AppLanguage::chinese);
    EXPECT_NE(view->primaryButton()->text(), "Continue");
    EXPECT_NE(view->skipButton()->text(), "Skip");
    L10n::setLanguage(AppLanguage::english, false);
}

// The sheet is read on Linux: no page, in either language, speaks of a Mac,
// its Dock or menu bar, Full Disk Access or a Command-key shortcut.
TEST_F(OnboardingViewTest, NoPageNamesAnotherSystem) {
    build();
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::chinese}) {
        L10n::setLanguage(language, false);
        model->settings().setLanguage(language);
        for (const QLabel* label : view->findChildren<QLabel*>()) {
            const QString text = label->text();
            for (const char* word : {"Mac ", "Mac:", "macOS", "Dock", "menu bar", "Full Disk", "TCC", "\u2318",
                                     "菜单栏", "完全磁盘", "程序坞"}) {
                EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << text.toStdString();
            }
        }
    }
    L10n::setLanguage(AppLanguage::english, false);
}

// The finish page tells what closing the window will do: the shell lets the
// app quit with its last window only where there is no status area.
TEST_F(OnboardingViewTest, FinishPageSaysWhatClosingTheWindowDoes) {
    const bool before = QApplication::quitOnLastWindowClosed();
    for (const bool closingQuits : {false, true}) {
        SCOPED_TRACE(closingQuits);
        QApplication::setQuitOnLastWindowClosed(closingQuits);
        build();
        view->primaryButton()->click();
        view->primaryButton()->click();
        EXPECT_EQ(view->closingNote()->text().toStdString(), OnboardingPresenter::closingNote(closingQuits));
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    QApplication::setQuitOnLastWindowClosed(before);
}

}  // namespace
}  // namespace quarn
