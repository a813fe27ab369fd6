/*
 * Maps each StartupScope case to a raw name, a localised title, a sort order, an editability flag
 * and the launchd folder it is read from. fromRaw inverts rawValue by searching allCases, so the
 * two agree only while every case appears in both.
 */
#include "kit/startup/StartupScope.h"

#include "kit/text/L10n.h"

namespace quarn::startup_scope {

std::string_view rawValue(StartupScope scope) {
    switch (scope) {
        case StartupScope::userAgent: return "userAgent";
        case StartupScope::globalAgent: return "globalAgent";
        case StartupScope::daemon: return "daemon";
        case StartupScope::systemAgent: return "systemAgent";
        case StartupScope::systemDaemon: return "systemDaemon";
    }
    // Reached only for a value outside the five enumerators, such as one cast from an int; like
    // title and folder, it falls back to the user scope.
    return "userAgent";
}

// A linear, exact and case-sensitive search: "daemon" gives StartupScope::daemon, while "Daemon"
// or "" give nullopt.
std::optional<StartupScope> fromRaw(std::string_view raw) {
    for (auto scope : allCases) {
        if (rawValue(scope) == raw) return scope;
    }
    return std::nullopt;
}

// This equals the allCases index only because allCases lists the enumerators in declaration order:
// userAgent gives 0 and systemDaemon gives 4.
int order(StartupScope scope) { return static_cast<int>(scope); }

std::string title(StartupScope scope) {
    switch (scope) {
        case StartupScope::userAgent: return T("User agent");
        case StartupScope::globalAgent: return T("Global agent");
        case StartupScope::daemon: return T("Daemon");
        case StartupScope::systemAgent: return T("System agent");
        case StartupScope::systemDaemon: return T("System daemon");
    }
    return T("User agent");
}

bool isUserEditable(StartupScope scope) { return scope == StartupScope::userAgent; }

std::filesystem::path folder(StartupScope scope, const Folders& folders) {
    switch (scope) {
        case StartupScope::userAgent: return folders.userLaunchAgents();
        case StartupScope::globalAgent: return folders.libraryLaunchAgents();
        case StartupScope::daemon: return folders.libraryLaunchDaemons();
        case StartupScope::systemAgent: return folders.systemLaunchAgents();
        case StartupScope::systemDaemon: return folders.systemLaunchDaemons();
    }
    return folders.userLaunchAgents();
}

}  // namespace quarn::startup_scope
