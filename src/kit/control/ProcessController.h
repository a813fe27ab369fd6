// Stops, pauses, resumes and restarts processes on the user's request, and
// says whether a process may be acted on at all. Works with signals on a
// PID and, for launchd jobs, with `launchctl kickstart`; a process of one of
// the user's systemd services is restarted with its service. Every operation
// blocks its caller while it polls; refusals and failures are thrown as
// ProcessActionError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "BuildConfig.h"
#include "kit/control/ProcessActionError.h"
#include "kit/control/ServiceRestart.h"
#include "kit/model/ProcKey.h"
#include "kit/model/ProcessSample.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/Identity.h"
#include "platform/ProcessSource.h"
#include "platform/SignalSender.h"

namespace quarn {

class ProcessController {
public:
    // Where signals go, how processes are read, who we are, how time passes
    // and how launchctl is run. The defaults are the running system's.
    struct Environment {
        const SignalSender& signalSender = SignalSender::system();
        const ProcessSource& processes = ProcessSource::system();
        const Identity& identity = Identity::system();
        const Clock& clock = Clock::system();
        const CommandRunner& runner = CommandRunner::system();
        std::string launchctlPath = build::launchctlPath;
        std::string systemctlPath = build::systemctlPath;
    };

    // The process an action is meant for: its PID and, when the caller took
    // it from a sample, its start time. A PID is handed on once its process
    // has ended; with the start time, a process that took the PID over since
    // is refused instead of hit, even when it carries the same name.
    struct Target {
        int32_t pid = 0;
        std::optional<int64_t> startedAt;  // absent: only the PID is known (as for a startup item)
        Target(int32_t onlyPID) : pid(onlyPID) {}
        Target(const ProcKey& key) : pid(key.pid), startedAt(key.startedAt) {}
    };

    // The outcome of a batch stop.
    struct BatchOutcome {
        int64_t terminated = 0;             // targets signalled and gone at the end (zombies included)
        int64_t skipped = 0;                // samples not acted on: refused, already ended, or their PID
                                            // now names another process
        std::vector<int32_t> failedPIDs;    // targets still running after SIGKILL, in target order
    };

    // One launchctl run.
    struct LaunchctlResult {
        int32_t status = -1;   // exit status; -1 when it could not start, timed out or was killed
        std::string output;    // standard output and error as UTF-8 ("" when not UTF-8), or why it did not run
        bool started = true;   // false: launchctl could not be started at all (`output` says why)
    };

    // A launchctl run that takes longer than this is ended and counts as failed.
    static constexpr double launchctlTimeoutSeconds = 10.0;
    // The manager's answer a menu waits for (restartedService): a manager
    // slower than this has not answered.
    static constexpr double menuQueryTimeoutSeconds = 2.0;
    // How long a restart without a launchd label waits before SIGKILL.
    static constexpr double restartWaitSeconds = 5.0;

    ProcessController();
    explicit ProcessController(Environment environment);

    // The controller over the running system.
    static const ProcessController& system();

    // Names that are never acted on, compared exactly with a sample's name.
    static const std::unordered_set<std::string>& protectedNames();

    // True when `name` (as a sample carries it) may still be the process
    // now holding a PID, given that process's table row and executable
    // path. A short name that may have been cut matches a longer name.
    static bool nameMatches(std::string_view name, const ProcessEntry& entry,
                            const std::optional<std::string>& executablePath);

    const Environment& environment() const { return environment_; }

    // Whether the views may offer to stop this process, and whether a batch
    // stop acts on it: own user, PID above 1, not this program, not a
    // zombie, not a protected name.
    bool canManage(const ProcessSample& sample) const;

    // The checks before a single-process action; throws the refusal.
    void guardTarget(const Target& target, const std::string& name) const;

    // SIGTERM, up to `wait` seconds for the process to end, then SIGKILL.
    // Returns true whenever it returns.
    bool terminate(const Target& target, const std::string& name, double wait) const;

    // Stops many processes at once, each checked against its sample's key;
    // never throws.
    BatchOutcome terminateBatch(const std::vector<ProcessSample>& samples, double wait) const;

    // SIGSTOP and SIGCONT after the same checks as terminate.
    bool pause(const Target& target, const std::string& name) const;
    bool resume(const Target& target, const std::string& name) const;

    // With a label: `launchctl kickstart -k` in the user's domain, then in
    // the system domain. Without one, the main process of one of the user's
    // services (userService): `systemctl --user restart` of that service,
    // after the checks of a stop and once the manager confirms the process
    // as the service's MainPID (else nothing is done and the refusal is
    // thrown). Otherwise: terminate with a 5-second wait.
    bool restart(const Target& target, const std::string& name, const std::optional<std::string>& label) const;

    // The user's service (systemd user unit) a restart of this process
    // restarts: the one it runs in, when the process is the service's main
    // process (its manager started it) and the service is not one the
    // desktop session itself runs in (its session.slice: the shell, the
    // display server, the bus). Absent otherwise: restarting the service
    // would not bring the process back, or would end the session. Reads
    // only /proc, so menus may ask.
    std::optional<std::string> userService(int32_t pid) const;
    // The service a restart of this process restarts, as its manager says:
    // the one userService names, once `systemctl --user show` gives the
    // process as the service's MainPID. None when userService names none,
    // or when the manager names another process (a child of the service
    // that the manager adopted after its parent ended has the same place in
    // /proc). A manager that does not answer, or not within
    // menuQueryTimeoutSeconds, confirms nothing: the service is only
    // `unanswered`, and a menu offers no restart of it. Runs systemctl:
    // call it off the window's thread, as every action here.
    ServiceRestart restartedService(int32_t pid) const;

    // Runs launchctl with `arguments`, both output streams into one text.
    LaunchctlResult runLaunchctlDetailed(const std::vector<std::string>& arguments) const;

private:
    // Uptime in seconds, the clock every deadline here is measured on.
    double monotonicSeconds() const;
    // True when the PID's current row shows another process than the one
    // meant (another start time or another program): the one meant has
    // ended and its PID was handed on.
    bool handedOn(const Target& target, const ProcessEntry& entry, const std::string& name) const;
    // False only when the PID can be read and now names another process.
    bool stillBelongsTo(const Target& target, const std::string& name) const;
    // The probe fails (for any reason, lack of permission included), the
    // process has exited and only waits to be reaped (a zombie), or its PID
    // already names a process started later.
    bool hasEnded(const Target& target) const;
    bool isAlive(int32_t pid) const;
    // `systemctl --user restart` of a service; throws ProcessActionError::launchd with why it failed.
    void restartService(const std::string& service) const;
    // Throws unless the service's manager names `pid` as its MainPID.
    void confirmMainProcess(const std::string& service, int32_t pid, const std::string& name) const;
    // `systemctl --user show` of the service's MainPID, ended after `timeoutSeconds`.
    CommandResult showMainPID(const std::string& service, double timeoutSeconds = launchctlTimeoutSeconds) const;
    // One `systemctl --user` run, ended after `timeoutSeconds`, both output streams in one text.
    CommandResult systemctl(std::vector<std::string> arguments,
                            double timeoutSeconds = launchctlTimeoutSeconds) const;
    // Sends `signal`; when that fails throws `failed` with `failureKey`
    // (such as "SIGTERM failed: %@") filled with the system's error text.
    void send(int32_t pid, ProcessSignal signal, std::string_view failureKey) const;

    Environment environment_;
};

}  // namespace quarn
