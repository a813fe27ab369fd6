// Makes the collector agent start at each login of the user: writes its
// login entry (a systemd user unit where the user's service manager answers,
// else an XDG autostart entry), starts it at once so history begins now,
// points it at the app's own agent again when the app changes, stops and
// removes it on request, reports the collector's state, and clears away the
// earlier product's LaunchAgent. Only the app calls it; every operation
// blocks while the session's tools run and the collector starts or stops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "BuildConfig.h"
#include "kit/control/ProcessController.h"
#include "kit/support/Paths.h"
#include "platform/Folders.h"
#include "platform/LoginSession.h"
#include "platform/UserDefaults.h"

namespace quarn {

class AgentInstaller {
public:
    static constexpr const char* label = "com.ostrivel.quarn.agent";
    static constexpr const char* legacyLabel = "com.wendrill.agent";
    static constexpr const char* legacyPlistName = "com.wendrill.agent.plist";
    // The app build for which the agent was last installed (text).
    static constexpr const char* installedBuildKey = "QuarnInstalledAgentBuild";
    // The name the session shows for the collector's entry.
    static constexpr const char* entryTitle = "Quarn collector";
    // How long an install waits for the started collector to name itself in
    // agent.pid, and a stop for the collector to end after SIGTERM (it
    // finishes its tick first).
    static constexpr double startWaitSeconds = 5.0;
    static constexpr double stopWaitSeconds = 5.0;
    static constexpr double pollSeconds = 0.1;

    // The collector as the app sees it.
    struct Status {
        bool installed = false;              // a login entry starts this build's agent
        bool running = false;                // `pid` is present, or the service manager runs the unit
        std::optional<int32_t> pid;          // agent.pid's PID, while it is a collector holding the database's lock (Collector::runningPID)
        std::string plistPath;               // the login entry's file; empty when there is none
        std::optional<int64_t> lastFlush;    // Unix seconds of the collector's last flush
        std::optional<int64_t> lastStop;     // Unix seconds of the collector's last clean stop ("agent_stop")
        std::string logPath;                 // agent.log

        // Some login entry exists, whichever agent it starts.
        bool hasEntry() const { return !plistPath.empty(); }
    };

    struct Environment {
        Folders folders = Folders::current();
        // Runs launchctl for the earlier product, and gives the user ID, the
        // clock, the signals and the process table.
        const ProcessController& controller = ProcessController::system();
        UserDefaults& defaults = UserDefaults::standard();
        // The app's build; empty when unknown.
        std::string buildNumber = build::buildNumber;
        // Writes, starts and stops the login entry.
        const LoginSession& session = LoginSession::system();
        // This build's agent, which an installed entry must start; absent
        // when there is none beside the app (then any entry counts).
        std::optional<std::filesystem::path> agentPath = Paths::agentBinaryPath();
    };

    AgentInstaller();
    explicit AgentInstaller(Environment environment);

    // The property list's exact text for an agent executable and log file,
    // the shape launchd reads.
    static std::string propertyListText(const std::string& agentPath, const std::string& logPath);
    // What the login entry starts: the agent with "run", verbose, its output
    // into agent.log.
    static LoginProgram loginProgram(const std::string& agentPath, const std::string& logPath);

    // Writes the login entry, stops a collector already running on this
    // database and starts the entry's collector. Throws InstallFileError (a
    // std::filesystem::filesystem_error) when the folders or the entry cannot
    // be made (nothing is started then), ProcessActionError::launchd when the
    // collector cannot be started; the entry it wrote is removed again.
    void install(const std::string& agentPath) const;
    // Reinstalls when an entry exists and starts another agent, or when the
    // app's build changed since the last install; never throws.
    void ensureCurrent(const std::string& agentPath) const;
    // Stops the collector (through the service manager, and by SIGTERM to a
    // collector on this database that agent.pid names), waits for it to end
    // and deletes the entries; every failure is ignored.
    void uninstall() const;
    // Never fails: what cannot be read is absent or false.
    Status status() const;
    // Unloads and deletes the earlier product's LaunchAgent; never fails.
    void removeLegacyAgentIfNeeded() const;

private:
    std::string domain() const;
    std::optional<int64_t> lastFlush() const;
    std::optional<int64_t> lastStop() const;
    std::optional<int32_t> runningPID() const;
    // SIGTERM to the collector agent.pid names, then waits for it to end.
    void stopRunningCollector() const;
    // Polls `done` until it holds or `seconds` have passed; whether it held.
    template <typename Done>
    bool waitUntil(Done done, double seconds) const;

    Environment environment_;
};

}  // namespace quarn
