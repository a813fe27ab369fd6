// The context menus of a single process, shared by the pages that list
// processes: the group inspector's rows, the process tree and the
// suspicious-process cards. Each page gets its own entry set; a widget
// helper turns the entries into a menu and hands back the chosen action.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

enum class ProcessAction {
    details = 0,  // open the process detail sheet
    note = 1,     // open the note sheet
    pause = 2,    // SIGSTOP
    resume = 3,   // SIGCONT
    restart = 4,  // restart through launchd; only a stop when no job manager starts it again
    stop = 5,     // SIGTERM, then SIGKILL
    reveal = 6,   // show the executable in the file manager
    copyPID = 7,  // the PID as plain text on the clipboard
};

struct ProcessMenuEntry {
    bool separator = false;                      // a divider; the other fields are unused
    ProcessAction action = ProcessAction::details;
    std::string text;                            // looked-up label
    bool enabled = true;
    bool destructive = false;                    // drawn as a destructive entry

    static ProcessMenuEntry divider() { return {true, ProcessAction::details, {}, false, false}; }

    friend bool operator==(const ProcessMenuEntry&, const ProcessMenuEntry&) = default;
};

class ProcessMenu {
public:
    // Group inspector row: details, note, a divider, stop, restart; always
    // all four, whether or not the process may be managed (the model's
    // action reports a refusal).
    // `inUserService`: the process is the main process of one of the
    // user's services, as its manager confirmed: a restart restarts the
    // service, which starts it again, whatever its owner.
    static std::vector<ProcessMenuEntry> inspectorRow(const EnrichedProcess& process, bool inUserService = false);
    // Process tree row: details; for a manageable process pause or resume,
    // restart and stop; reveal (disabled without a path); copy PID. The
    // tree acts without asking, so its restart entry names what it does:
    // "Restart X.service" for the main process of the user's `service`.
    static std::vector<ProcessMenuEntry> treeRow(const EnrichedProcess& process, bool manageable,
                                                 const std::optional<std::string>& service = std::nullopt);
    // Suspicious-process row: stop and restart for a manageable process, else nothing.
    static std::vector<ProcessMenuEntry> suspiciousRow(const EnrichedProcess& process, bool manageable,
                                                       bool inUserService = false);
    // The restart entry's text: "Restart process", or, when no job manager
    // would start the process again, a text that says it only stops it.
    static std::string restartText(const EnrichedProcess& process, bool inUserService = false);
};

}  // namespace quarn
