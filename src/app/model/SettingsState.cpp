/*
 * Holds the settings the pages show and keeps the stored settings, the texts and the telemetry
 * client in step with them. The constructor reads everything once from the model core's services,
 * and any service that is absent is skipped. Each setter publishes its signal only on a real
 * change. The notification request and the install-count ping answer later through callbacks, and
 * each checks that the model has not stopped.
 */
#include "app/model/SettingsState.h"

#include <QPointer>

#include <filesystem>
#include <utility>

#include "app/model/ModelCore.h"
#include "kit/support/Log.h"
#include "kit/text/L10n.h"
#include "kit/telemetry/TelemetryClient.h"
#include "platform/UserDefaults.h"

namespace quarn {

// The order matters: unreadable settings are set aside before the language is configured or any
// flag is read, so every read sees the fresh settings.
SettingsState::SettingsState(ModelCore& core) : core_(core) {
    if (const auto& defaults = core_.services.defaults) {
        setAsideUnreadableSettings(*defaults);
        if (core_.services.configureLanguage) core_.services.configureLanguage(*defaults);
        // A missing flag counts as not done, so a first start shows onboarding.
        showOnboarding_ = !defaults->boolFor(onboardingDoneKey).value_or(false);
        menuBarMetric_ = defaults->stringFor(menuBarMetricKey);
    }
    // This is read after configureLanguage, so it reflects the stored choice.
    language_ = L10n::language();
    // Without a telemetry client, both switches stay at their defaults (on) and telemetryService
    // stays false.
    if (const auto& telemetry = core_.services.telemetry) {
        telemetryEnabled_ = telemetry->telemetryEnabled();
        crashReportsEnabled_ = telemetry->crashReportsEnabled();
        telemetryService_ = telemetry->hasService();
    }
}

void SettingsState::setAsideUnreadableSettings(UserDefaults& defaults) {
    if (!defaults.unreadable()) return;
    const std::optional<std::filesystem::path> aside = defaults.setAside();
    if (!aside) {
        // Nothing is written over them either: changes last until the app quits.
        Log::error("Settings cannot be read and could not be moved aside; changes to them are not saved");
        return;
    }
    Log::warn("Settings could not be read; kept as " + aside->string() + ", starting with new settings");
    // Whatever the user had chosen is lost; only off is safe for these two.
    defaults.set(TelemetryClient::telemetryEnabledKey, false);
    defaults.set(TelemetryClient::crashReportsEnabledKey, false);
}

// ---- Language ----

void SettingsState::setLanguage(AppLanguage language) {
    if (language == language_) return;
    language_ = language;
    emit languageChanged();
}

void SettingsState::chooseLanguage(AppLanguage language) {
    L10n::setLanguage(language, true, core_.services.defaults.get());
    setLanguage(language);
}

// ---- Notifications ----

void SettingsState::setNotificationsAuthorized(bool authorized) {
    if (authorized == notificationsAuthorized_) return;
    notificationsAuthorized_ = authorized;
    emit notificationsAuthorizedChanged();
}

void SettingsState::requestNotifications(std::function<void(bool)> done) {
    // Once the model has stopped, nothing is asked and `done` never runs.
    if (core_.stopped) return;
    if (!core_.services.notifier) {
        answerNotificationRequest(false, done);
        return;
    }
    // The answer may come before request() returns or after this object is gone; QPointer makes a
    // late answer do nothing.
    QPointer<SettingsState> self(this);
    core_.services.notifier->request([self, done = std::move(done)](bool granted) {
        if (!self || self->core_.stopped) return;
        self->answerNotificationRequest(granted, done);
    });
}

void SettingsState::answerNotificationRequest(bool granted, const std::function<void(bool)>& done) {
    setNotificationsAuthorized(granted);
    // Here "not granted" means that no notification service answered:
    // nothing else could have said no, and the button alone would not say it.
    if (!granted && core_.toast) {
        core_.toast(L10n::t("No notification service answered, so Quarn cannot show notifications."), true);
    }
    if (done) done(granted);
}

// ---- Privacy switches ----

void SettingsState::setTelemetryEnabled(bool enabled) {
    if (enabled != telemetryEnabled_) {
        telemetryEnabled_ = enabled;
        emit telemetryEnabledChanged();
    }
    // The client is told even when the value is unchanged, so its stored switch matches.
    if (core_.services.telemetry) core_.services.telemetry->setTelemetryEnabled(enabled);
    // Switching on sends the install-count ping at once; switching off sends nothing.
    if (enabled) refreshRemoteConfig();
}

void SettingsState::setCrashReportsEnabled(bool enabled) {
    if (enabled != crashReportsEnabled_) {
        crashReportsEnabled_ = enabled;
        emit crashReportsEnabledChanged();
    }
    if (core_.services.telemetry) core_.services.telemetry->setCrashReportsEnabled(enabled);
}

void SettingsState::refreshRemoteConfig(Done done) {
    if (core_.stopped) return;
    // hello() runs on the utility executor. Its result is ignored, and `done` runs back here
    // through ModelCore::finish.
    core_.runThen(
        this, *core_.services.utilityExecutor,
        [telemetry = core_.services.telemetry] {
            if (telemetry) telemetry->hello();
            return true;
        },
        [done = std::move(done)](bool) { ModelCore::finish(done); });
}

// ---- First run ----

void SettingsState::setShowOnboarding(bool show) {
    if (show == showOnboarding_) return;
    showOnboarding_ = show;
    emit showOnboardingChanged();
}

void SettingsState::markOnboardingDone() {
    // This only stores the flag; showOnboarding stays as it is until setShowOnboarding is called.
    if (core_.services.defaults) core_.services.defaults->set(onboardingDoneKey, true);
}

// ---- Menu bar ----

void SettingsState::setMenuBarMetric(const std::string& raw) {
    // The text is stored even when it is unchanged, but the signal fires only on a change.
    if (core_.services.defaults) core_.services.defaults->set(menuBarMetricKey, raw);
    if (menuBarMetric_ == raw) return;
    menuBarMetric_ = raw;
    emit menuBarMetricChanged();
}

}  // namespace quarn
