// The files both programs share, and the one-time move of the earlier
// product's data. Locations are computed on every call and create nothing.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/Folders.h"

namespace quarn::Paths {

inline constexpr const char* appName = "Quarn";
inline constexpr const char* bundleID = "com.ostrivel.quarn";
inline constexpr const char* agentLabel = "com.ostrivel.quarn.agent";
inline constexpr const char* legacyAppName = "Wendrill";
inline constexpr const char* legacyDatabaseName = "wendrill.sqlite";
inline constexpr const char* databaseName = "quarn.sqlite";
inline constexpr const char* agentExecutableName = "QuarnAgent";

// <Application Support>/Quarn
std::filesystem::path supportDirectory(const Folders& folders = Folders::current());
// <support>/quarn.sqlite
std::filesystem::path databaseURL(const Folders& folders = Folders::current());
// <support>/Logs
std::filesystem::path logDirectory(const Folders& folders = Folders::current());
// <support>/Logs/agent.log
std::filesystem::path agentLogURL(const Folders& folders = Folders::current());
// ~/Library/LaunchAgents/com.ostrivel.quarn.agent.plist
std::filesystem::path launchAgentURL(const Folders& folders = Folders::current());
// ~/Library/Application Support/Wendrill, where the earlier product kept its data.
std::filesystem::path legacyDirectory(const Folders& folders = Folders::current());

// Creates the support folder and then the log folder with missing parents.
// Throws std::filesystem::filesystem_error for the first that cannot be made.
void ensureDirectories(const Folders& folders = Folders::current());

// QuarnAgent beside the running program's executable, when it is an
// executable file. Never derived from argv[0], which any caller can set.
std::optional<std::filesystem::path> agentBinaryPath();
std::optional<std::filesystem::path> agentBinaryPath(const std::filesystem::path& executableFolder);

// Moves or copies the earlier product's data once per process; the first
// call does the work, later calls return at once. Never fails.
void migrateLegacyDataIfNeeded(const Folders& folders = Folders::current());
// The migration itself, without the once-per-process flag.
void migrateLegacyData(const Folders& folders);

}  // namespace quarn::Paths
