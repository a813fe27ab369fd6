#include "kit/control/ProcessController.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "kit/text/L10n.h"
#include "kit/support/Log.h"
#include "platform/TextUtil.h"
#include "platform/CriticalProcesses.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace {

// The kernel's run state of a process that has exited but not been reaped.
constexpr int32_t zombieState = 5;
// The scope a user's service manager runs in, below its user@UID.service.
constexpr std::string_view managerScope = "init.scope";
// Pauses between checks whether stopped processes have ended.
constexpr double singlePollSeconds = 0.2;
constexpr double batchPollSeconds = 0.1;
// The pause after a batch's SIGKILL, before its survivors are counted.
constexpr double batchSettleSeconds = 0.2;

std::string pidName(int32_t pid) { return "pid " + std::to_string(pid); }

// What a systemctl run printed, trimmed; "" when it is not valid UTF-8.
std::string printed(const CommandResult& run) {
    return text::isValidUTF8(run.output) ? std::string(text::trim(run.output)) : std::string();
}

// The log line of a command that did what was asked: the command, then
// what it printed when it printed anything. Log lines are English whatever
// language the app shows, and end with what they say, not a separator.
std::string doneLine(const std::string& command, std::string_view printed) {
    if (printed.empty()) return command;
    return command + ": " + std::string(printed);
}

// The refusal thrown when the systemctl run `run` for a restart of `service` failed.
ProcessActionError restartRefusal(const std::string& service, const CommandResult& run) {
    std::string why = printed(run);
    if (!run.started) why = run.startError;
    if (run.timedOut) why = T("systemctl timed out");
    if (why.empty()) why = T("systemctl restart failed");
    return ProcessActionError::launchd(T("systemctl could not restart %@: %@", service, why));
}

}  // namespace

ProcessController::ProcessController() : ProcessController(Environment{}) {}

ProcessController::ProcessController(Environment environment) : environment_(std::move(environment)) {}

const ProcessController& ProcessController::system() {
    static const ProcessController controller;
    return controller;
}

const std::unordered_set<std::string>& ProcessController::protectedNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> built{"launchd", "kernel_task", "WindowServer", "loginwindow", "securityd",
                                              "logind",  "opendirectoryd", "powerd",     "notifyd"};
        for (std::string_view name : critical_processes::names()) built.emplace(name);
        return built;
    }();
    return names;
}

bool ProcessController::nameMatches(std::string_view name, const ProcessEntry& entry,
                                    const std::optional<std::string>& executablePath) {
    // A sample that had no name of its own cannot be checked.
    if (name.empty() || name == pidName(entry.pid)) return true;
    if (executablePath && !executablePath->empty() &&
        std::filesystem::path(*executablePath).filename().string() == name) {
        return true;
    }
    return shortNameMatches(entry.shortName, name);
}

bool ProcessController::canManage(const ProcessSample& sample) const {
    const auto& identity = environment_.identity;
    return sample.uid == identity.effectiveUserID() && sample.pid() > 1 && sample.pid() != identity.ownPID() &&
           sample.state != zombieState && !protectedNames().contains(sample.name);
}

void ProcessController::guardTarget(const Target& target, const std::string& name) const {
    const int32_t pid = target.pid;
    if (pid < 2) throw ProcessActionError::protectedProcess(pidName(pid));
    if (pid == environment_.identity.ownPID()) throw ProcessActionError::protectedProcess(T("the collector itself"));
    if (protectedNames().contains(name)) throw ProcessActionError::protectedProcess(name);

    // A process that cannot be read is not refused: the signal itself will tell.
    const auto entry = environment_.processes.process(pid);
    if (!entry) return;
    // The sampled process may have ended and its PID gone to another
    // process since, of the same program or not; to the user, their process
    // no longer exists. Checked before ownership, since the new holder may
    // be another user's.
    if (handedOn(target, *entry, name)) throw ProcessActionError::failed(T("pid %d does not exist.", pid));
    if (entry->uid != environment_.identity.effectiveUserID()) {
        throw ProcessActionError::notPermitted(
            T("This process belongs to uid %d; the current user cannot stop it", entry->uid));
    }
}

bool ProcessController::terminate(const Target& target, const std::string& name, double wait) const {
    guardTarget(target, name);
    send(target.pid, ProcessSignal::terminate, "SIGTERM failed: %@");

    const double deadline = monotonicSeconds() + wait;
    while (monotonicSeconds() < deadline) {
        if (hasEnded(target)) return true;
        environment_.clock.sleep(singlePollSeconds);
    }
    // Ended between two checks, and its PID already given to a new process.
    if (!stillBelongsTo(target, name)) return true;
    send(target.pid, ProcessSignal::kill, "SIGKILL failed: %@");
    return true;
}

ProcessController::BatchOutcome ProcessController::terminateBatch(const std::vector<ProcessSample>& samples,
                                                                  double wait) const {
    struct Member {
        Target target;
        const std::string* name;
    };
    std::vector<Member> targets;
    for (const auto& sample : samples) {
        if (!canManage(sample)) continue;
        const Target target(sample.key);
        // Ended since it was sampled (a zombie now, or its PID handed on):
        // there is nothing left to stop, and it is not counted as stopped.
        if (const auto entry = environment_.processes.process(target.pid);
            entry && (entry->state == zombieState || handedOn(target, *entry, sample.name))) {
            continue;
        }
        targets.push_back({target, &sample.name});
    }
    // A process that is gone before its SIGTERM was not stopped by this
    // batch either. Any other failed send shows up later as a survivor.
    const int gone = signal_errors::noSuchProcess();
    std::erase_if(targets, [&](const Member& member) {
        return environment_.signalSender.send(member.target.pid, ProcessSignal::terminate) == gone;
    });
    BatchOutcome outcome;
    outcome.skipped = static_cast<int64_t>(samples.size() - targets.size());
    if (targets.empty()) return outcome;
    const double deadline = monotonicSeconds() + wait;

    std::vector<Member> alive = targets;
    while (monotonicSeconds() < deadline) {
        std::erase_if(alive, [this](const Member& member) { return hasEnded(member.target); });
        if (alive.empty()) break;
        environment_.clock.sleep(batchPollSeconds);
    }
    std::erase_if(alive, [this](const Member& member) { return !stillBelongsTo(member.target, *member.name); });
    for (const auto& member : alive) environment_.signalSender.send(member.target.pid, ProcessSignal::kill);
    environment_.clock.sleep(batchSettleSeconds);

    for (const auto& member : alive) {
        if (!hasEnded(member.target)) outcome.failedPIDs.push_back(member.target.pid);
    }
    outcome.terminated = static_cast<int64_t>(targets.size() - outcome.failedPIDs.size());
    return outcome;
}

bool ProcessController::pause(const Target& target, const std::string& name) const {
    guardTarget(target, name);
    send(target.pid, ProcessSignal::stop, "SIGSTOP failed: %@");
    return true;
}

bool ProcessController::resume(const Target& target, const std::string& name) const {
    guardTarget(target, name);
    send(target.pid, ProcessSignal::resume, "SIGCONT failed: %@");
    return true;
}

bool ProcessController::restart(const Target& target, const std::string& name,
                                const std::optional<std::string>& label) const {
    if (!label || label->empty()) {
        if (const auto service = userService(target.pid)) {
            // The service manager restarts what it started; killing its
            // process would leave the service failed or restart it behind
            // our back. The session's own services stay protected.
            guardTarget(target, name);
            confirmMainProcess(*service, target.pid, name);
            restartService(*service);
            return true;
        }
        terminate(target, name, restartWaitSeconds);
        return true;
    }
    // A launchd job is restarted by launchd itself, so neither protection
    // nor ownership is checked here: launchctl refuses what we may not do.
    const std::string jobs[] = {
        "gui/" + std::to_string(environment_.identity.effectiveUserID()) + "/" + *label,
        "system/" + *label,
    };
    for (const auto& job : jobs) {
        const auto result = runLaunchctlDetailed({"kickstart", "-k", job});
        if (result.status == 0) {
            // Trimmed so that the log keeps one line per message.
            Log::info(doneLine("launchctl kickstart " + job, text::trim(result.output)));
            return true;
        }
        if (!result.started) break;  // no launchctl to ask about the next domain either
    }
    throw ProcessActionError::launchd(T("launchctl could not restart %@ (the system domain needs root)", *label));
}

std::optional<std::string> ProcessController::userService(int32_t pid) const {
    using Manager = UnitPlacement::Manager;
    const ProcessSource& processes = environment_.processes;
    const auto placement = processes.unitPlacement(pid);
    if (!placement || placement->manager != Manager::user || placement->sessionSlice) return std::nullopt;
    if (!isServiceUnitName(placement->unit)) return std::nullopt;
    // A service's other processes (helpers, children) are the main
    // process's business: restarting the service ends them and brings back
    // only what the main process starts again.
    const auto entry = processes.process(pid);
    if (!entry) return std::nullopt;
    const auto parent = processes.unitPlacement(entry->ppid);
    if (!parent || parent->manager != Manager::user || parent->unit != managerScope) return std::nullopt;
    return placement->unit;
}

ServiceRestart ProcessController::restartedService(int32_t pid) const {
    auto service = userService(pid);
    if (!service) return {};
    // A menu waits for this answer, so a slow manager has given none.
    const CommandResult run = showMainPID(*service, menuQueryTimeoutSeconds);
    if (!run.succeeded()) return {std::nullopt, std::move(service)};
    if (text::parseInt32(text::trim(run.output)) == pid) return {std::move(service), std::nullopt};
    return {};
}

CommandResult ProcessController::showMainPID(const std::string& service, double timeoutSeconds) const {
    return systemctl({"show", "--property=MainPID", "--value", "--", service}, timeoutSeconds);
}

void ProcessController::confirmMainProcess(const std::string& service, int32_t pid, const std::string& name) const {
    const CommandResult run = showMainPID(service);
    if (!run.succeeded()) throw restartRefusal(service, run);
    if (text::parseInt32(text::trim(run.output)) == pid) return;
    throw ProcessActionError::failed(
        T("%@ is not the main process of %@: restarting the service would not bring it back. Nothing was done.", name,
          service));
}

CommandResult ProcessController::systemctl(std::vector<std::string> arguments, double timeoutSeconds) const {
    CommandRequest request;
    request.program = environment_.systemctlPath;
    arguments.insert(arguments.begin(), "--user");
    request.arguments = std::move(arguments);
    request.mergeOutput = true;
    request.timeoutSeconds = timeoutSeconds;
    return environment_.runner.run(request);
}

void ProcessController::restartService(const std::string& service) const {
    const CommandResult run = systemctl({"restart", "--", service});
    if (!run.succeeded()) throw restartRefusal(service, run);
    Log::info(doneLine("systemctl --user restart " + service, printed(run)));
}

ProcessController::LaunchctlResult ProcessController::runLaunchctlDetailed(
    const std::vector<std::string>& arguments) const {
    CommandRequest request;
    request.program = environment_.launchctlPath;
    request.arguments = arguments;
    request.mergeOutput = true;
    // launchd can hang; a run that never ends would block the install or
    // restart that waits for it.
    request.timeoutSeconds = launchctlTimeoutSeconds;

    const CommandResult run = environment_.runner.run(request);
    if (!run.started) return {-1, run.startError, false};
    if (run.timedOut) return {-1, T("launchctl timed out")};
    LaunchctlResult result;
    result.status = run.signal == 0 ? run.status : -1;
    if (text::isValidUTF8(run.output)) result.output = run.output;
    return result;
}

double ProcessController::monotonicSeconds() const {
    return static_cast<double>(environment_.clock.uptimeNanoseconds()) / 1e9;
}

bool ProcessController::handedOn(const Target& target, const ProcessEntry& entry, const std::string& name) const {
    if (target.startedAt && entry.startSecond != *target.startedAt) return true;
    return !nameMatches(name, entry, environment_.processes.executablePath(target.pid));
}

bool ProcessController::stillBelongsTo(const Target& target, const std::string& name) const {
    const auto entry = environment_.processes.process(target.pid);
    return !entry || !handedOn(target, *entry, name);
}

bool ProcessController::hasEnded(const Target& target) const {
    if (!isAlive(target.pid)) return true;
    const auto entry = environment_.processes.process(target.pid);
    if (!entry) return false;
    return entry->state == zombieState || (target.startedAt && entry->startSecond != *target.startedAt);
}

// Any failure of the probe, lack of permission included, counts as ended.
bool ProcessController::isAlive(int32_t pid) const {
    return environment_.signalSender.send(pid, ProcessSignal::probe) == 0;
}

void ProcessController::send(int32_t pid, ProcessSignal signal, std::string_view failureKey) const {
    const int error = environment_.signalSender.send(pid, signal);
    if (error != 0) throw ProcessActionError::failed(T(failureKey, fs::errorText(error)));
}

}  // namespace quarn
