// The first-run sheet's rules: which page shows, which footer buttons exist
// and what they do, the page dots, the three permission cards with their busy
// states, and when the collector's status is worth reading again after an
// install. Plain values only; the sheet's widgets lay them out.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
// Qt defines "signals" as a keyword; the process controller has a member of that name.
#pragma push_macro("signals")
#undef signals
#include "kit/control/AgentInstaller.h"
#pragma pop_macro("signals")

namespace quarn {

// What the sheet remembers while it is open; a new sheet starts afresh.
struct OnboardingState {
    int page = 0;             // 0 welcome, 1 permissions, 2 finish (anything above 1 shows finish)
    bool installing = false;  // a collector install started from this sheet is running
    bool requesting = false;  // a notification request started from this sheet is running
};

// The footer of one page.
struct OnboardingFooter {
    bool showsBack = false;                // "Back" is there
    bool showsContinue = false;            // "Continue" is there (else "Start Quarn")
    std::string primaryTitle;              // localised text of Continue or Start Quarn
    std::array<Tint, 3> dots{};            // colour of the dot of pages 0, 1 and 2
    std::array<double, 3> dotOpacity{};    // opacity of each dot, 0 to 1
};

// One card of the permissions page.
struct PermissionCard {
    std::string icon;                        // symbol name
    std::string title;                       // localised
    std::string detail;                      // localised, may wrap
    std::optional<std::string> actionTitle;  // localised button text; absent: the card has no button
    bool disabled = false;                   // the button is disabled
};

// The finish page's privacy switches and the notes under them.
struct OnboardingPrivacy {
    std::string telemetryLabel;
    bool telemetryOn = false;
    std::string telemetryNote;
    std::string crashReportsLabel;
    bool crashReportsOn = false;
    std::string crashReportsNote;  // empty: no note
    bool enabled = true;           // false in a build that sends nothing: both switches shown off
};

// What pressing a footer or header button leads to.
enum class OnboardingStep : int {
    none = 0,    // nothing (the button is not on this page)
    moved = 1,   // the page changed
    finish = 2,  // run the finish routine: store the flag, close the sheet
};

class OnboardingPresenter {
public:
    static constexpr int pageCount = 3;
    // How long after an install that left the collector not yet running the
    // sheet reads its status once more, seconds: the service needs a moment
    // to start, and the next history refresh is up to a minute away.
    static constexpr double statusRecheckSeconds = 3.0;

    static OnboardingFooter footer(const OnboardingState& state);

    // The footer buttons and Skip; each changes `state` as the page table says.
    static OnboardingStep back(OnboardingState& state);
    static OnboardingStep primary(OnboardingState& state);  // Continue or Start Quarn, also Return
    static OnboardingStep skip(OnboardingState& state);

    // Which page part shows: 0 welcome, 1 permissions, 2 finish.
    static int shownPage(const OnboardingState& state);

    // The collector counts as running only when a status is there and says so.
    static bool collectorRunning(const std::optional<AgentInstaller::Status>& status);
    static std::vector<PermissionCard> cards(const std::optional<AgentInstaller::Status>& status,
                                             bool notificationsAuthorized, const OnboardingState& state);

    // After the install ended: read the status again later when it does not
    // yet say running.
    static bool needsStatusRecheck(const std::optional<AgentInstaller::Status>& status);

    // The switches as stored, or, in a build without a service to send to,
    // off and disabled with one note saying that the build sends nothing.
    static OnboardingPrivacy privacy(bool telemetryService, bool telemetryOn, bool crashReportsOn);

    // The finish page's note on the window: with a status area closing it
    // keeps Quarn running there; without one the window is the app and
    // closing it quits.
    static std::string closingNote(bool closingQuits);
};

}  // namespace quarn
