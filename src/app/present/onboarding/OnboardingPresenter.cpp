/*
 * Turns the first-run sheet's small state into footer settings, button outcomes, permission cards
 * and privacy values. back and primary are the only calls that change state.page, by one step
 * each; skip and the builders only read it. shownPage, footer and the step methods share one page
 * table: 0 welcome, 1 permissions, and anything above 1 finish.
 */
#include "app/present/onboarding/OnboardingPresenter.h"

#include "kit/text/L10n.h"

namespace quarn {

int OnboardingPresenter::shownPage(const OnboardingState& state) {
    // Out-of-range pages clamp: a negative page shows the welcome, and page 5 shows the finish.
    if (state.page <= 0) return 0;
    if (state.page == 1) return 1;
    return 2;
}

OnboardingFooter OnboardingPresenter::footer(const OnboardingState& state) {
    OnboardingFooter footer;
    // Page 0 gets Continue alone, page 1 gets Back and Continue, and page 2 gets Back and Start
    // Quarn.
    footer.showsBack = state.page >= 1;
    footer.showsContinue = state.page <= 1;
    footer.primaryTitle = footer.showsContinue ? L10n::t("Continue") : L10n::t("Start Quarn");
    // The dot whose index equals the page is accent at full opacity, and the rest are secondary at
    // 0.25; a page outside 0 to 2 highlights no dot.
    for (int page = 0; page < pageCount; ++page) {
        const bool current = page == state.page;
        footer.dots[static_cast<std::size_t>(page)] = current ? Tint::accent : Tint::secondary;
        footer.dotOpacity[static_cast<std::size_t>(page)] = current ? 1.0 : 0.25;
    }
    return footer;
}

OnboardingStep OnboardingPresenter::back(OnboardingState& state) {
    // On the welcome page Back does nothing and leaves the state as it is.
    if (state.page < 1) return OnboardingStep::none;
    state.page -= 1;
    return OnboardingStep::moved;
}

OnboardingStep OnboardingPresenter::primary(OnboardingState& state) {
    // From the finish page the primary button finishes without touching the page; from welcome,
    // two presses reach finish and a third finishes.
    if (state.page > 1) return OnboardingStep::finish;
    state.page += 1;
    return OnboardingStep::moved;
}

// Skip finishes from any page and leaves the state unchanged.
OnboardingStep OnboardingPresenter::skip(OnboardingState&) { return OnboardingStep::finish; }

bool OnboardingPresenter::collectorRunning(const std::optional<AgentInstaller::Status>& status) {
    return status && status->running;
}

std::vector<PermissionCard> OnboardingPresenter::cards(const std::optional<AgentInstaller::Status>& status,
                                                       bool notificationsAuthorized,
                                                       const OnboardingState& state) {
    std::vector<PermissionCard> cards;
    cards.push_back({"person.crop.circle", L10n::t("Process data"),
                     L10n::t("Same-user process metrics from /proc. No permission prompt, no privileged helper."),
                     std::nullopt, false});

    PermissionCard collector{"bolt.horizontal.circle", L10n::t("Background collector"), {}, std::nullopt, false};
    // A running collector gets no button; otherwise the install button is disabled and relabelled
    // while an install runs.
    if (collectorRunning(status)) {
        collector.detail = L10n::t("Running. It samples once a minute and starts at login.");
    } else {
        collector.detail =
            L10n::t("A login service of your user, not a privileged helper. Install it now for history.");
        collector.actionTitle = state.installing ? L10n::t("Installing…") : L10n::t("Install collector");
        collector.disabled = state.installing;
    }
    cards.push_back(std::move(collector));

    PermissionCard notifications{"bell.badge", L10n::t("Notifications (optional)"), {}, std::nullopt, false};
    if (notificationsAuthorized) {
        notifications.detail = L10n::t("Enabled. Quarn will only speak up when pressure is high.");
        notifications.actionTitle = L10n::t("Enabled");
    } else {
        notifications.detail = L10n::t("A heads-up when memory pressure stays high. You can skip this.");
        notifications.actionTitle = state.requesting ? L10n::t("Requesting…") : L10n::t("Enable");
    }
    // The button stays disabled once notifications are authorised, not only while a request runs.
    notifications.disabled = state.requesting || notificationsAuthorized;
    cards.push_back(std::move(notifications));
    // Always three cards, in this order.
    return cards;
}

std::string OnboardingPresenter::closingNote(bool closingQuits) {
    if (closingQuits) {
        return L10n::t("This desktop has no status area, so the window is Quarn: closing it quits the app. Start Quarn "
                       "again to come back.");
    }
    return L10n::t("Quarn keeps an icon in the status area. Close the window and it keeps watching; click the status "
                   "icon or start Quarn again to reopen it.");
}

OnboardingPrivacy OnboardingPresenter::privacy(bool telemetryService, bool telemetryOn, bool crashReportsOn) {
    OnboardingPrivacy out;
    out.telemetryLabel = L10n::t("Send anonymous install counts");
    out.crashReportsLabel = L10n::t("Send crash reports");
    // Without a service the stored switch values are ignored: both switches stay off, the crash
    // note stays empty and the section is disabled.
    if (!telemetryService) {
        out.enabled = false;
        out.telemetryNote =
            L10n::t("This build sends nothing: it was built without a service for install counts and crash reports.");
        return out;
    }
    out.telemetryOn = telemetryOn;
    out.crashReportsOn = crashReportsOn;
    out.telemetryNote = L10n::t(
        "A random install ID, version and operating system version. No process names, paths or window titles. This "
        "is how we know how many people use Quarn.");
    out.crashReportsNote = L10n::t("A stack trace and app version, only when Quarn crashes. No process data.");
    return out;
}

bool OnboardingPresenter::needsStatusRecheck(const std::optional<AgentInstaller::Status>& status) {
    // An absent status counts as not running, so it too asks for a recheck.
    return !collectorRunning(status);
}

}  // namespace quarn
