/*
 * Builds the entry lists for the three pages that offer process menus; each label is looked up
 * through T when the list is built. Restart entries take their text from restartText, which asks
 * action_rules::restartsAgain whether anything would start the process again. The exception is the
 * tree, where a known service names the entry instead.
 */
#include "app/present/process/ProcessMenu.h"

#include "app/model/ActionRules.h"
#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

ProcessMenuEntry entry(ProcessAction action, std::string_view text, bool enabled = true, bool destructive = false) {
    return {false, action, T(text), enabled, destructive};
}

ProcessMenuEntry restartEntry(const EnrichedProcess& process, bool inUserService) {
    return {false, ProcessAction::restart, ProcessMenu::restartText(process, inUserService), true, false};
}

// A restart of a service's main process restarts every process of the
// service: the entry says so by the unit's name.
ProcessMenuEntry serviceRestartEntry(const std::string& service) {
    return {false, ProcessAction::restart, T("Restart %@", outside_text::line(service)), true, false};
}

}  // namespace

std::string ProcessMenu::restartText(const EnrichedProcess& process, bool inUserService) {
    return action_rules::restartsAgain(process, inUserService) ? T("Restart process") : T("Restart process (stop only)");
}

std::vector<ProcessMenuEntry> ProcessMenu::inspectorRow(const EnrichedProcess& process, bool inUserService) {
    return {
        entry(ProcessAction::details, "Show details…"),
        entry(ProcessAction::note, "Add note…"),
        ProcessMenuEntry::divider(),
        entry(ProcessAction::stop, "Stop process", true, true),
        restartEntry(process, inUserService),
    };
}

std::vector<ProcessMenuEntry> ProcessMenu::treeRow(const EnrichedProcess& process, bool manageable,
                                                   const std::optional<std::string>& service) {
    // Details and the first divider come first, whatever the process allows.
    std::vector<ProcessMenuEntry> entries{entry(ProcessAction::details, "Show details…"), ProcessMenuEntry::divider()};
    if (manageable) {
        // Exactly one of pause and resume, chosen by whether the process is stopped now.
        if (process.isStopped()) {
            entries.push_back(entry(ProcessAction::resume, "Resume process"));
        } else {
            entries.push_back(entry(ProcessAction::pause, "Pause process"));
        }
        entries.push_back(ProcessMenuEntry::divider());
        // The tree passes inUserService as false; only a named service turns the entry into a
        // service restart.
        entries.push_back(service ? serviceRestartEntry(*service) : restartEntry(process, false));
        entries.push_back(entry(ProcessAction::stop, "Stop process", true, true));
        entries.push_back(ProcessMenuEntry::divider());
    }
    // Shown for every process, but disabled without a path.
    entries.push_back(entry(ProcessAction::reveal, "Show in File Manager", process.sample.path.has_value()));
    entries.push_back(entry(ProcessAction::copyPID, "Copy PID"));
    return entries;
}

std::vector<ProcessMenuEntry> ProcessMenu::suspiciousRow(const EnrichedProcess& process, bool manageable,
                                                         bool inUserService) {
    // A process that cannot be managed gets no menu at all, not a set of disabled entries.
    if (!manageable) return {};
    return {
        entry(ProcessAction::stop, "Stop process", true, true),
        restartEntry(process, inUserService),
    };
}

}  // namespace quarn
