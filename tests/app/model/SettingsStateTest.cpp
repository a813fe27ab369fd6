// The settings the pages read are observable: each write through the
// model's settings publishes its own change signal once (never for an
// unchanged value), keeps the stored settings and the telemetry client in
// step, and a new model starts from what was stored.
#include <QObject>

#include <functional>
#include <map>
#include <string>

#include "ModelTestSupport.h"
#include "app/model/SettingsState.h"
#include "kit/telemetry/TelemetryClient.h"

namespace quarn::test {
namespace {

using Change = void (SettingsState::*)();

// Counts each of the settings' change signals by name.
class SettingsSignals {
public:
    explicit SettingsSignals(SettingsState& settings) {
        const std::map<std::string, Change> watched = {
            {"language", &SettingsState::languageChanged},
            {"notificationsAuthorized", &SettingsState::notificationsAuthorizedChanged},
            {"telemetryEnabled", &SettingsState::telemetryEnabledChanged},
            {"crashReportsEnabled", &SettingsState::crashReportsEnabledChanged},
            {"showOnboarding", &SettingsState::showOnboardingChanged},
            {"menuBarMetric", &SettingsState::menuBarMetricChanged},
        };
        for (const auto& [name, change] : watched) {
            QObject::connect(&settings, change, &context_, [this, name = name] { ++counts[name]; });
        }
    }
    // The signals that fired, each with its count.
    std::map<std::string, int> counts;

private:
    QObject context_;
};

class SettingsStateTest : public ModelTest {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }

    void createWithTelemetry() {
        ModelServices services = fakes.services();
        services.telemetry = telemetry;
        model = std::make_unique<AppModel>(std::move(services));
    }

    std::shared_ptr<TelemetryClient> telemetry =
        std::make_shared<TelemetryClient>(*fakes.defaults, nullptr, TelemetryClient::Context{});
};

TEST_F(SettingsStateTest, EachWritePublishesItsOwnSignalOnceAndOnlyOnAChange) {
    struct Case {
        const char* signal;
        std::function<void(SettingsState&)> write;  // a change from the value at creation
    };
    const std::vector<Case> cases = {
        {"language", [](SettingsState& s) { s.setLanguage(AppLanguage::chinese); }},
        {"notificationsAuthorized", [](SettingsState& s) { s.setNotificationsAuthorized(true); }},
        {"telemetryEnabled", [](SettingsState& s) { s.setTelemetryEnabled(false); }},
        {"crashReportsEnabled", [](SettingsState& s) { s.setCrashReportsEnabled(false); }},
        {"showOnboarding", [](SettingsState& s) { s.setShowOnboarding(false); }},
        {"menuBarMetric", [](SettingsState& s) { s.setMenuBarMetric("cpu"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        createWithTelemetry();
        SettingsSignals fired(model->settings());
        c.write(model->settings());
        EXPECT_EQ(fired.counts, (std::map<std::string, int>{{c.signal, 1}}));
        c.write(model->settings());  // the same value again
        EXPECT_EQ(fired.counts, (std::map<std::string, int>{{c.signal, 1}}));
        model.reset();
    }
}

TEST_F(SettingsStateTest, WritesReachTheStoredSettingsAndTheTelemetryClient) {
    createWithTelemetry();
    SettingsState& settings = model->settings();

    settings.setMenuBarMetric("processes");
    EXPECT_EQ(settings.menuBarMetric(), std::optional<std::string>("processes"));
    EXPECT_EQ(fakes.defaults->stringFor(SettingsState::menuBarMetricKey), std::optional<std::string>("processes"));

    settings.setCrashReportsEnabled(false);
    EXPECT_FALSE(telemetry->crashReportsEnabled());
    settings.setTelemetryEnabled(false);
    EXPECT_FALSE(telemetry->telemetryEnabled());

    settings.chooseLanguage(AppLanguage::chinese);
    EXPECT_EQ(settings.language(), AppLanguage::chinese);
    EXPECT_EQ(L10n::resolved(), AppLanguage::chinese);
    EXPECT_EQ(fakes.defaults->stringFor(L10n::defaultsKey), std::optional<std::string>("zh-Hans"));

    settings.markOnboardingDone();
    EXPECT_EQ(fakes.defaults->boolFor(SettingsState::onboardingDoneKey), std::optional<bool>(true));
}

TEST_F(SettingsStateTest, ANewModelStartsFromTheStoredSettings) {
    create();
    EXPECT_TRUE(model->settings().showOnboarding());
    EXPECT_EQ(model->settings().menuBarMetric(), std::nullopt);
    model->settings().setMenuBarMetric("pressure");
    model->settings().markOnboardingDone();

    create();  // the next start of the app, over the same stored settings
    EXPECT_FALSE(model->settings().showOnboarding());
    EXPECT_EQ(model->settings().menuBarMetric(), std::optional<std::string>("pressure"));
}

}  // namespace
}  // namespace quarn::test
