/*
 * Builds the context-menu entries for process rows in the inspector, the process tree and the
 * suspicious list. A local helper localizes each text and makes the entry enabled and not
 * destructive unless asked otherwise. Stop is the only entry marked destructive.
 */
#include "app/present/ProcessMenu.h"

#include "kit/text/L10n.h"

namespace quarn {

namespace {

ProcessMenuEntry entry(ProcessAction action, std::string_view text, bool enabled = true, bool destructive = false) {
    return {false, action, T(text), enabled, destructive};
}

}  // namespace

std::vector<ProcessMenuEntry> ProcessMenu::inspectorRow() {
    return {
        entry(ProcessAction::details, "Show details…"),
        entry(ProcessAction::note, "Add note…"),
        ProcessMenuEntry::divider(),
        entry(ProcessAction::stop, "Stop process", true, true),
        entry(ProcessAction::restart, "Restart process"),
    };
}

// Pause and resume exclude each other by the process's stopped state. Without `manageable`, only
// details, reveal and copy PID remain, and reveal is disabled when the sample has no path.
std::vector<ProcessMenuEntry> ProcessMenu::treeRow(const EnrichedProcess& process, bool manageable) {
    std::vector<ProcessMenuEntry> entries{entry(ProcessAction::details, "Show details…"), ProcessMenuEntry::divider()};
    if (manageable) {
        if (process.isStopped()) {
            entries.push_back(entry(ProcessAction::resume, "Resume process"));
        } else {
            entries.push_back(entry(ProcessAction::pause, "Pause process"));
        }
        entries.push_back(ProcessMenuEntry::divider());
        entries.push_back(entry(ProcessAction::restart, "Restart process"));
        entries.push_back(entry(ProcessAction::stop, "Stop process", true, true));
        entries.push_back(ProcessMenuEntry::divider());
    }
    entries.push_back(entry(ProcessAction::reveal, "Show in File Manager", process.sample.path.has_value()));
    entries.push_back(entry(ProcessAction::copyPID, "Copy PID"));
    return entries;
}

// An unmanageable process gets an empty menu rather than disabled entries.
std::vector<ProcessMenuEntry> ProcessMenu::suspiciousRow(bool manageable) {
    if (!manageable) return {};
    return {
        entry(ProcessAction::stop, "Stop process", true, true),
        entry(ProcessAction::restart, "Restart process"),
    };
}

}  // namespace quarn
