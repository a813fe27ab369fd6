// Makes the collector agent a per-user LaunchAgent: writes its property
// list, loads it into the user's GUI launchd domain, reloads it when the
// app's build changes, removes it on request, reports the collector's
// state, and clears away the earlier product's LaunchAgent. Only the app
// calls it; every operation blocks while launchctl runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "BuildConfig.h"
#include "kit/control/ProcessController.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"

namespace quarn {

class AgentInstaller {
public:
    static constexpr const char* label = "com.ostrivel.quarn.agent";
    static constexpr const char* legacyLabel = "com.wendrill.agent";
    static constexpr const char* legacyPlistName = "com.wendrill.agent.plist";
    // The app build for which the agent was last installed (text).
    static constexpr const char* installedBuildKey = "QuarnInstalledAgentBuild";
    static constexpr int bootstrapTries = 14;

    // The collector as the app sees it.
    struct Status {
        bool installed = false;              // the property list exists
        bool running = false;                // `pid` is present
        std::optional<int32_t> pid;          // the agent's PID from agent.pid, while it runs (Collector::runningPID)
        std::string plistPath;               // where the property list lives
        std::optional<int64_t> lastFlush;    // Unix seconds of the collector's last flush
        std::string logPath;                 // agent.log
    };

    struct Environment {
        Folders folders = Folders::current();
        // Runs launchctl, and gives the user ID, the clock and the signal probe.
        const ProcessController& controller = ProcessController::system();
        UserDefaults& defaults = UserDefaults::standard();
        // The app's build; empty when unknown.
        std::string buildNumber = build::buildNumber;
    };

    AgentInstaller();
    explicit AgentInstaller(Environment environment);

    // The property list's exact text for an agent executable and log file.
    static std::string propertyListText(const std::string& agentPath, const std::string& logPath);

    // Writes the property list and loads the agent. Throws InstallFileError
    // (a std::filesystem::filesystem_error) when the folders or the file
    // cannot be made (launchd is then not touched), ProcessActionError::launchd
    // when the job does not load.
    void install(const std::string& agentPath) const;
    // Reinstalls an installed agent when the app's build changed since the
    // last install; never throws.
    void ensureCurrent(const std::string& agentPath) const;
    // Unloads the agent and deletes its property list; every failure is ignored.
    void uninstall() const;
    // Never fails: what cannot be read is absent or false.
    Status status() const;
    // Unloads and deletes the earlier product's LaunchAgent; never fails.
    void removeLegacyAgentIfNeeded() const;

private:
    std::string domain() const;
    std::optional<int64_t> lastFlush() const;

    Environment environment_;
};

}  // namespace quarn
