// Where a launchd property list lives. The order of the cases is the order
// in which the startup page lists its items.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Folders.h"

namespace quarn {

enum class StartupScope {
    userAgent,     // ~/Library/LaunchAgents
    globalAgent,   // /Library/LaunchAgents
    daemon,        // /Library/LaunchDaemons
    systemAgent,   // /System/Library/LaunchAgents
    systemDaemon,  // /System/Library/LaunchDaemons
};

namespace startup_scope {

inline constexpr std::array<StartupScope, 5> allCases{StartupScope::userAgent, StartupScope::globalAgent,
                                                      StartupScope::daemon, StartupScope::systemAgent,
                                                      StartupScope::systemDaemon};

// The case name: "userAgent", "globalAgent", "daemon", "systemAgent", "systemDaemon".
std::string_view rawValue(StartupScope scope);
std::optional<StartupScope> fromRaw(std::string_view raw);
// Position in allCases, the sort order of items.
int order(StartupScope scope);
// Localised on every call: "User agent", "Global agent", "Daemon", "System agent", "System daemon".
std::string title(StartupScope scope);
// Only the user's own LaunchAgents can be changed without administrator rights.
bool isUserEditable(StartupScope scope);
// The folder the scope's property lists are read from.
std::filesystem::path folder(StartupScope scope, const Folders& folders);

}  // namespace startup_scope

}  // namespace quarn
