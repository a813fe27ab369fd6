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
#include <string_view>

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
    // How much longer an install waits for a collector whose process is
    // still opening its database (a long migration, a busy machine).
    static constexpr double startLimitSeconds = 30.0;
    // How long an install waits for the collector it stops to let go of the
    // database: a tick that waits for a database another program holds
    // ends only when that program lets go or the wait runs out.
    static constexpr double stopLimitSeconds = 30.0;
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
        // The collector's own reason for its last failed start or forced
        // stop, from agent.log; absent when it started fine since.
        std::optional<std::string> lastFailure;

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
    // database, starts the entry's collector and waits for it to run, then
    // records the app's build as installed. A collector's unit is replaced
    // only through its service manager. Throws InstallFileError (a
    // std::filesystem::filesystem_error) when the folders or the entry cannot
    // be made (nothing is started then), ProcessActionError::launchd when
    // no entry can start the agent from its path, when the collector's unit
    // exists and the service manager cannot be reached (nothing is changed
    // then), and when the collector does not start or is not running
    // moments later (with its own reason from its log, else how its run
    // ended); the entry it wrote is removed again. Running means a
    // collector other than the one it stopped; when that one has not let
    // go of the database within stopLimitSeconds, nothing is started, the
    // entries on disk stay as they were before the install (one replaced in
    // place now starts this agent) and ProcessActionError::launchd says so.
    void install(const std::string& agentPath) const;
    // Reinstalls, keeping the kind of entry that exists, when an entry
    // exists and starts another agent, or when the app's build changed
    // since the last install. A unit is left as it is when its manager
    // cannot be reached from here. An upgrade that fails keeps the entry it
    // wrote and records no build, so that the next login and the next start
    // of the app try again, and logs why as an error. Never throws.
    void ensureCurrent(const std::string& agentPath) const;
    // Stops the collector (through the service manager, and by SIGTERM to a
    // collector on this database that agent.pid names), waits for it to end
    // and deletes the entries; every failure is ignored.
    void uninstall() const;
    // Never fails: what cannot be read is absent or false.
    Status status() const;
    // Unloads and deletes the earlier product's LaunchAgent; never fails.
    void removeLegacyAgentIfNeeded() const;

    // The collector's own reason in the agent's log lines `log`: the text of
    // the last line that says it failed to start or had to stop, unless a
    // line that says it started follows. Absent otherwise.
    static std::optional<std::string> collectorFailure(std::string_view log);

private:
    // install(), with the kind of entry to keep (absent: the session's
    // choice); an `upgrade` keeps the entry when its collector does not start.
    void install(const std::string& agentPath, std::optional<LoginEntry::Kind> kind, bool upgrade) const;
    // Forgets the installed build and logs `reason` as an error.
    void upgradeFailed(const std::string& reason) const;
    // Whether a process of the agent's program, of this user, started at
    // or after Unix second `since` still runs: a collector still starting.
    bool collectorStarting(const std::string& agentPath, int64_t since) const;
    // Why a collector just started from `entry` is not running: its log
    // since byte `logStart`, else how the manager saw it end.
    std::string whyNotRunning(const LoginEntry& entry, uint64_t logStart) const;
    // agent.log's size now (0 when missing), and its text from `start` on
    // (no more than its last 64 KiB).
    uint64_t logSize() const;
    std::string logSince(uint64_t start) const;
    std::string domain() const;
    std::optional<int64_t> lastFlush() const;
    std::optional<int64_t> lastStop() const;
    std::optional<int32_t> runningPID() const;
    // SIGTERM to the collector agent.pid names, then waits up to `seconds`
    // for it to let go of the database; the PID of one that still holds it.
    std::optional<int32_t> stopRunningCollector(double seconds) const;
    // Polls `done` until it holds or `seconds` have passed; whether it held.
    template <typename Done>
    bool waitUntil(Done done, double seconds) const;

    Environment environment_;
};

}  // namespace quarn
