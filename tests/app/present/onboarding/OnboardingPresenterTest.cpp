/*
 * Tests the onboarding presenter's static functions, each fed an OnboardingState written as {page,
 * installing, requesting}. footer and shownPage only read the state. back, primary and skip change
 * the page in place and return an OnboardingStep. cards builds three permission cards from the
 * collector's optional status, the notification authorisation and the two busy flags. Most
 * expected texts are English, so every test starts in English, and tests that switch to Chinese
 * compare only against the English text or switch back before the next English check.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/present/onboarding/OnboardingPresenter.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// The language is global L10n state and some tests switch it to Chinese, so each test resets it to
// English before the exact string comparisons.
class OnboardingPresenterTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(AppLanguage::english, false); }
};

// Builds a collector status for the card tables; a pid is set only when running, so a status that
// is not running keeps the default pid.
AgentInstaller::Status status(bool installed, bool running) {
    AgentInstaller::Status made;
    made.installed = installed;
    made.running = running;
    if (running) made.pid = 777;
    return made;
}

// Each page gets three fresh states, one for each of Back, the primary button and Skip, so a move
// made by one call never changes the start of the next check.
TEST_F(OnboardingPresenterTest, PageTableOfBackContinueStartAndSkip) {
    struct Case {
        const char* name;
        int page;
        bool back;           // Back shown
        bool continues;      // Continue shown (else Start Quarn)
        const char* title;   // the primary button's text
        int afterBack;       // page after Back
        OnboardingStep primary;
        int afterPrimary;    // page after the primary button
    };
    // Reading a row: on page 1, Back goes to 0 and Continue to 2; on page 2 the primary button
    // reads "Start Quarn", returns finish and leaves the page at 2.
    const Case cases[] = {
        {"welcome", 0, false, true, "Continue", 0, OnboardingStep::moved, 1},
        {"permissions", 1, true, true, "Continue", 0, OnboardingStep::moved, 2},
        {"finish", 2, true, false, "Start Quarn", 1, OnboardingStep::finish, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OnboardingFooter footer = OnboardingPresenter::footer(OnboardingState{c.page, false, false});
        EXPECT_EQ(footer.showsBack, c.back);
        EXPECT_EQ(footer.showsContinue, c.continues);
        EXPECT_EQ(footer.primaryTitle, c.title);
        EXPECT_EQ(OnboardingPresenter::shownPage(OnboardingState{c.page, false, false}), c.page);

        OnboardingState backed{c.page, false, false};
        // On page 0 Back is hidden, so back returns none and the page stays at 0.
        EXPECT_EQ(OnboardingPresenter::back(backed), c.back ? OnboardingStep::moved : OnboardingStep::none);
        EXPECT_EQ(backed.page, c.afterBack);

        OnboardingState pressed{c.page, false, false};
        EXPECT_EQ(OnboardingPresenter::primary(pressed), c.primary);
        EXPECT_EQ(pressed.page, c.afterPrimary);

        OnboardingState skipped{c.page, false, false};
        // Skip finishes from any page without moving it.
        EXPECT_EQ(OnboardingPresenter::skip(skipped), OnboardingStep::finish);
        EXPECT_EQ(skipped.page, c.page);
    }
}

// Three dots, one per page: the current page's dot is accent at full opacity, the others secondary
// at 0.25.
TEST_F(OnboardingPresenterTest, OnlyTheCurrentPagesDotIsAccent) {
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const OnboardingFooter footer = OnboardingPresenter::footer(OnboardingState{page, false, false});
        for (int dot = 0; dot < 3; ++dot) {
            const auto at = static_cast<std::size_t>(dot);
            EXPECT_EQ(footer.dots[at], dot == page ? Tint::accent : Tint::secondary);
            EXPECT_DOUBLE_EQ(footer.dotOpacity[at], dot == page ? 1.0 : 0.25);
        }
    }
}

// A page past the last is clamped for display: page 5 shows page 2 and its footer, which has Start
// instead of Continue.
TEST_F(OnboardingPresenterTest, PagesBeyondTheLastShowTheFinishPage) {
    EXPECT_EQ(OnboardingPresenter::shownPage(OnboardingState{5, false, false}), 2);
    EXPECT_FALSE(OnboardingPresenter::footer(OnboardingState{5, false, false}).showsContinue);
}

// Navigation moves only the page: 1, then 2 after primary, then 1 and 0 after two Backs, while
// both busy flags stay set.
TEST_F(OnboardingPresenterTest, BusyFlagsSurvivePageChanges) {
    OnboardingState state{1, true, true};
    OnboardingPresenter::primary(state);
    OnboardingPresenter::back(state);
    OnboardingPresenter::back(state);
    EXPECT_EQ(state.page, 0);
    EXPECT_TRUE(state.installing);
    EXPECT_TRUE(state.requesting);
}

// The collector card is always index 1. Its detail depends only on whether the collector runs. A
// running collector has no button even while an install runs; otherwise the button reads
// "Installing…" and is disabled while installing.
TEST_F(OnboardingPresenterTest, CollectorCardByStatusAndInstall) {
    const std::string idle = "A login service of your user, not a privileged helper. Install it now for history.";
    const std::string running = "Running. It samples once a minute and starts at login.";
    struct Case {
        const char* name;
        std::optional<AgentInstaller::Status> status;
        bool installing;
        std::string detail;
        std::optional<std::string> button;
        bool disabled;
    };
    const Case cases[] = {
        {"no status yet", std::nullopt, false, idle, "Install collector", false},
        {"no status, installing", std::nullopt, true, idle, "Installing…", true},
        {"installed, not running", status(true, false), false, idle, "Install collector", false},
        {"not running, installing", status(true, false), true, idle, "Installing…", true},
        {"running", status(true, true), false, running, std::nullopt, false},
        {"running while an install runs", status(true, true), true, running, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PermissionCard> cards =
            OnboardingPresenter::cards(c.status, false, OnboardingState{1, c.installing, false});
        // Asserting the size stops the case before cards[1] is read from a shorter vector.
        ASSERT_EQ(cards.size(), 3u);
        const PermissionCard& card = cards[1];
        EXPECT_EQ(card.icon, "bolt.horizontal.circle");
        EXPECT_EQ(card.title, "Background collector");
        EXPECT_EQ(card.detail, c.detail);
        EXPECT_EQ(card.actionTitle, c.button);
        // The disabled flag is compared only when a button exists, since the running rows give no
        // button to disable.
        if (card.actionTitle) {
            EXPECT_EQ(card.disabled, c.disabled);
        }
    }
}

// The notification card is index 2 and always has a button. Authorisation wins over a running
// request: "Enabled" and disabled in both authorised rows.
TEST_F(OnboardingPresenterTest, NotificationCardByPermissionAndRequest) {
    const std::string off = "A heads-up when memory pressure stays high. You can skip this.";
    const std::string on = "Enabled. Quarn will only speak up when pressure is high.";
    struct Case {
        const char* name;
        bool authorised;
        bool requesting;
        std::string detail;
        std::string button;
        bool disabled;
    };
    const Case cases[] = {
        {"not allowed", false, false, off, "Enable", false},
        {"requesting", false, true, off, "Requesting…", true},
        {"allowed", true, false, on, "Enabled", true},
        {"allowed while a request runs", true, true, on, "Enabled", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PermissionCard> cards =
            OnboardingPresenter::cards(std::nullopt, c.authorised, OnboardingState{1, false, c.requesting});
        const PermissionCard& card = cards[2];
        EXPECT_EQ(card.icon, "bell.badge");
        EXPECT_EQ(card.title, "Notifications (optional)");
        EXPECT_EQ(card.detail, c.detail);
        EXPECT_EQ(card.actionTitle, std::optional<std::string>(c.button));
        EXPECT_EQ(card.disabled, c.disabled);
    }
}

// The process-data card at index 0 has fixed text and no button, so default inputs are enough.
TEST_F(OnboardingPresenterTest, ProcessDataCardHasNoButton) {
    const PermissionCard card = OnboardingPresenter::cards(std::nullopt, false, OnboardingState{})[0];
    EXPECT_EQ(card.icon, "person.crop.circle");
    EXPECT_EQ(card.title, "Process data");
    EXPECT_EQ(card.detail, "Same-user process metrics from /proc. No permission prompt, no privileged helper.");
    EXPECT_FALSE(card.actionTitle.has_value());
}

// Only inequality with the English text is checked, so the Chinese wording itself is not pinned
// here.
TEST_F(OnboardingPresenterTest, CardsFollowTheLanguage) {
    L10n::setLanguage(AppLanguage::chinese, false);
    const std::vector<PermissionCard> cards = OnboardingPresenter::cards(std::nullopt, false, OnboardingState{});
    EXPECT_NE(cards[1].title, "Background collector");
    EXPECT_NE(*cards[2].actionTitle, "Enable");
    L10n::setLanguage(AppLanguage::english, false);
}

// The note depends only on whether closing the window quits; each case checks the English text
// exactly, then only that the Chinese one differs.
TEST_F(OnboardingPresenterTest, ClosingNoteSaysWhatClosingTheWindowDoes) {
    struct Case {
        bool closingQuits;
        std::string english;
    };
    const Case cases[] = {
        {false, "Quarn keeps an icon in the status area. Close the window and it keeps watching; click the status icon "
                "or start Quarn again to reopen it."},
        {true, "This desktop has no status area, so the window is Quarn: closing it quits the app. Start Quarn again "
               "to come back."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closingQuits);
        EXPECT_EQ(OnboardingPresenter::closingNote(c.closingQuits), c.english);
        // The language is switched just around the Chinese call and restored before the next
        // case's English comparison.
        L10n::setLanguage(AppLanguage::chinese, false);
        const std::string chinese = OnboardingPresenter::closingNote(c.closingQuits);
        L10n::setLanguage(AppLanguage::english, false);
        EXPECT_NE(chinese, c.english);
    }
}

// Only a build with a service shows the stored switches and what they send;
// one without says once that it sends nothing, both switches off.
TEST_F(OnboardingPresenterTest, PrivacySwitchesByBuild) {
    // Without a service the shown switches are off whatever is stored, the switches are disabled,
    // the telemetry note changes and the crash note is empty. The telemetry label is the same in
    // every row.
    const struct {
        const char* name;
        bool service;
        bool telemetryOn, crashOn;
        bool shownTelemetry, shownCrash, enabled;
        const char* note;
        bool crashNote;
    } cases[] = {
        {"service, both on", true, true, true, true, true, true, "A random install ID", true},
        {"service, both off", true, false, false, false, false, true, "A random install ID", true},
        {"no service, stored on", false, true, true, false, false, false, "This build sends nothing", false},
    };
    for (const auto& c : cases) {
        // The arguments are the build's service flag, then the stored telemetry and crash-report
        // settings.
        const OnboardingPrivacy privacy = OnboardingPresenter::privacy(c.service, c.telemetryOn, c.crashOn);
        EXPECT_EQ(privacy.telemetryOn, c.shownTelemetry) << c.name;
        EXPECT_EQ(privacy.crashReportsOn, c.shownCrash) << c.name;
        EXPECT_EQ(privacy.enabled, c.enabled) << c.name;
        // Only the note's opening is fixed here, so starts_with is used and the full note is
        // printed on failure.
        EXPECT_TRUE(privacy.telemetryNote.starts_with(c.note)) << c.name << ": " << privacy.telemetryNote;
        EXPECT_EQ(!privacy.crashReportsNote.empty(), c.crashNote) << c.name;
        EXPECT_EQ(privacy.telemetryLabel, "Send anonymous install counts") << c.name;
    }
}

// The status is read again while it is unknown or the collector is not running; once it runs,
// rechecking stops.
TEST_F(OnboardingPresenterTest, StatusIsReadAgainOnlyWhileNotRunning) {
    EXPECT_TRUE(OnboardingPresenter::needsStatusRecheck(std::nullopt));
    EXPECT_TRUE(OnboardingPresenter::needsStatusRecheck(status(true, false)));
    EXPECT_FALSE(OnboardingPresenter::needsStatusRecheck(status(true, true)));
}

}  // namespace
}  // namespace quarn
