// The app's settings as the pages see them: the language, the notification
// permission, the privacy switches, the first-run flag and the menu-bar
// figure. Each has a change signal, so whatever shows a setting follows it
// without asking again; every write goes through here, which also keeps the
// stored settings (and the telemetry client's switches) in step.
#pragma once

#include <QObject>

#include <functional>
#include <optional>
#include <string>

#include "kit/text/L10n.h"

namespace quarn {

class UserDefaults;
struct ModelCore;

class SettingsState : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    static constexpr const char* onboardingDoneKey = "QuarnOnboardingDone";
    // The figure shown next to the status-area icon, as its raw text.
    static constexpr const char* menuBarMetricKey = "QuarnMenuBarMetric";

    // Reads the stored settings: settings that cannot be read are moved
    // aside first, then the language, the first-run flag, the privacy
    // switches and the menu-bar figure.
    explicit SettingsState(ModelCore& core);
    SettingsState(const SettingsState&) = delete;
    SettingsState& operator=(const SettingsState&) = delete;

    AppLanguage language() const { return language_; }
    // Mirrors the language in use; publishes on a real change.
    void setLanguage(AppLanguage language);
    // Switches the texts to `language`, stores it, then publishes it, so
    // whatever re-renders on the change already reads the new texts.
    void chooseLanguage(AppLanguage language);

    bool notificationsAuthorized() const { return notificationsAuthorized_; }
    void setNotificationsAuthorized(bool authorized);
    // Asks for the right to show notifications and publishes the answer as
    // `notificationsAuthorized`; `done` (optional) gets the answer. When no
    // notification service answers, an error toast says so.
    void requestNotifications(std::function<void(bool)> done = {});

    bool telemetryEnabled() const { return telemetryEnabled_; }
    // Sets the switch and the telemetry client's (stored); switching on
    // sends the install-count ping at once.
    void setTelemetryEnabled(bool enabled);
    bool crashReportsEnabled() const { return crashReportsEnabled_; }
    // Sets the switch and the telemetry client's (stored).
    void setCrashReportsEnabled(bool enabled);
    // The build names a service for install counts and crash reports;
    // without one it sends nothing and the switches have nothing to switch.
    bool telemetryService() const { return telemetryService_; }

    bool showOnboarding() const { return showOnboarding_; }
    void setShowOnboarding(bool show);
    // Stores that the first run is done, so the next start shows no first-run sheet.
    void markOnboardingDone();

    // The stored text of the menu-bar figure; absent when never chosen.
    const std::optional<std::string>& menuBarMetric() const { return menuBarMetric_; }
    // Stores the figure's raw text and publishes it on a real change.
    void setMenuBarMetric(const std::string& raw);

    // Sends the install-count ping (only while install counts are on).
    void refreshRemoteConfig(Done done = {});

signals:
    void languageChanged();
    void notificationsAuthorizedChanged();
    void telemetryEnabledChanged();
    void crashReportsEnabledChanged();
    void showOnboardingChanged();
    void menuBarMetricChanged();

private:
    void answerNotificationRequest(bool granted, const std::function<void(bool)>& done);

    // Settings that cannot be read are moved aside before anything is
    // written to them; the privacy switches they may have held off stay off.
    static void setAsideUnreadableSettings(UserDefaults& defaults);

    ModelCore& core_;
    AppLanguage language_ = AppLanguage::english;
    bool showOnboarding_ = false;
    bool notificationsAuthorized_ = false;
    bool telemetryEnabled_ = true;
    bool crashReportsEnabled_ = true;
    bool telemetryService_ = false;
    std::optional<std::string> menuBarMetric_;
};

}  // namespace quarn
