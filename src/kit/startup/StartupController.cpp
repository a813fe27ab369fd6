#include "kit/startup/StartupController.h"

#include <optional>
#include <string_view>

#include "kit/startup/AutostartEntries.h"
#include "kit/startup/UserUnits.h"
#include "kit/text/L10n.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

bool sameProgram(std::string_view candidate, const std::string& program, const std::string& programName) {
    if (candidate.empty()) return false;
    return candidate == program || startup_item::lastPathComponent(candidate) == programName;
}

// Whether `pid` still runs the item's program, judged by what can be read of
// the process: its executable, its first two arguments (an interpreter and
// its script) and its short name. Absent when nothing can be read or the
// item names no program; then process control's own checks decide.
std::optional<bool> runsProgram(const ProcessSource& source, int32_t pid, const std::string& program) {
    if (program.empty()) return std::nullopt;
    const std::string programName = startup_item::lastPathComponent(program);
    bool readable = false;
    if (auto path = source.executablePath(pid)) {
        readable = true;
        if (sameProgram(*path, program, programName)) return true;
    }
    const auto arguments = source.arguments(pid);
    for (std::size_t i = 0; i < arguments.size() && i < 2; ++i) {
        readable = true;
        if (sameProgram(arguments[i], program, programName)) return true;
    }
    if (auto entry = source.process(pid); entry && !entry->shortName.empty()) {
        readable = true;
        if (shortNameMatches(entry->shortName, programName)) return true;
    }
    if (!readable) return std::nullopt;
    return false;
}

AutostartEntries::Context autostartContext(const StartupController::Context& context) {
    return {.folders = context.folders,
            .session = context.session,
            .processes = context.controller.environment().processes,
            .userID = context.identity.effectiveUserID(),
            .locale = {}};
}

UserUnits::Context unitsContext(const StartupController::Context& context) {
    return {.runner = context.runner,
            .systemctl = context.systemctl,
            .folders = context.folders,
            .timeoutSeconds = context.timeoutSeconds,
            .changeTimeoutSeconds = context.timeoutSeconds,
            .stopTimeoutSeconds = ProcessController::launchctlTimeoutSeconds};
}

// Whether the change took, read back from where it was made; absent when
// that cannot be read.
std::optional<bool> disabledNow(const StartupItem& item, const StartupController::Context& context) {
    if (item.source == StartupSource::autostart) {
        const auto entry = AutostartEntries::read(item.label, autostartContext(context));
        // An entry no longer in effect starts no more.
        return entry ? entry->disabled : true;
    }
    const auto state = UserUnits::unitFileState(item.label, unitsContext(context));
    if (!state) return std::nullopt;
    if (*state == "enabled") return false;
    if (*state == "disabled" || *state == "masked") return true;
    return std::nullopt;
}

}  // namespace

std::string StartupController::Failure::description() const {
    if (kind_ == Kind::notEditable) {
        if (source_ != StartupSource::launchd) return T("This item cannot be enabled or disabled here.");
        return T("Only your own login entries and services can be changed here.");
    }
    return message_;
}

const char* StartupController::Failure::what() const noexcept {
    try {
        what_ = description();
    } catch (...) {
        return "startup item change failed";
    }
    return what_.c_str();
}

void StartupController::disable(const StartupItem& item) { disable(item, Context{}); }
void StartupController::enable(const StartupItem& item) { enable(item, Context{}); }
void StartupController::quit(const StartupItem& item) { quit(item, Context{}); }

void StartupController::disable(const StartupItem& item, const Context& context) {
    if (item.source != StartupSource::launchd) return setEnabled(item, false, context);
    if (!startup_scope::isUserEditable(item.scope)) throw Failure::notEditable();
    const std::string target = jobTarget(item, context);
    // An agent that is not loaded cannot be booted out; disabling it still counts.
    run({"bootout", target}, context);
    const RunResult result = run({"disable", target}, context);
    if (result.status == 0) return;
    throw Failure::launchctl(result.error.empty() ? T("launchctl disable failed") : result.error);
}

void StartupController::enable(const StartupItem& item, const Context& context) {
    if (item.source != StartupSource::launchd) return setEnabled(item, true, context);
    if (!startup_scope::isUserEditable(item.scope)) throw Failure::notEditable();
    const RunResult result = run({"enable", jobTarget(item, context)}, context);
    if (result.status != 0) {
        throw Failure::launchctl(result.error.empty() ? T("launchctl enable failed") : result.error);
    }
    // Loading fails for an agent that is already loaded; enabled is what was asked for.
    run({"bootstrap", domain(context), item.path}, context);
}

void StartupController::setEnabled(const StartupItem& item, bool enabled, const Context& context) {
    if (!item.canManage()) throw Failure::notEditable(item.source);
    const auto error = item.source == StartupSource::autostart
                           ? AutostartEntries::setEnabled(item.label, enabled, autostartContext(context))
                           : UserUnits::setEnabled(item, enabled, unitsContext(context));
    if (error) throw Failure::failed(*error);
    // A change that did not take is not reported as done.
    const auto disabled = disabledNow(item, context);
    if (!disabled) throw Failure::failed(T("The change to %@ could not be confirmed.", item.label));
    if (*disabled == enabled) {
        throw Failure::failed(enabled ? T("%@ is still disabled at login.", item.label)
                                      : T("%@ is still enabled at login.", item.label));
    }
}

void StartupController::quit(const StartupItem& item, const Context& context) {
    if (!item.runningPID) return;
    if (item.source == StartupSource::userUnit) {
        if (const auto error = UserUnits::stop(item, unitsContext(context))) throw Failure::failed(*error);
        return;
    }
    const int32_t pid = *item.runningPID;
    // The PID comes from the last scan; if another program has it now, the
    // item's own process is gone and that other process must not be touched.
    const ProcessSource& processes = context.controller.environment().processes;
    if (auto runs = runsProgram(processes, pid, item.program); runs && !*runs) return;
    context.controller.terminate(pid, item.name(), quitWaitSeconds);
}

std::string StartupController::domain(const Context& context) {
    return "gui/" + std::to_string(context.identity.realUserID());
}

std::string StartupController::jobTarget(const StartupItem& item, const Context& context) {
    return domain(context) + "/" + item.label;
}

StartupController::RunResult StartupController::run(const std::vector<std::string>& arguments,
                                                     const Context& context) {
    CommandRequest request;
    request.program = context.launchctl;
    request.arguments = arguments;
    request.timeoutSeconds = context.timeoutSeconds;
    const CommandResult result = context.runner.run(request);
    if (!result.started) return {-1, context.launchctl + ": " + result.startError};
    if (result.timedOut) return {-1, T("launchctl timed out")};
    const std::string_view error = text::isValidUTF8(result.error) ? text::trim(result.error) : std::string_view();
    // A child ended by a signal has status -1 from the runner: a failure like any other.
    return {result.status, std::string(error)};
}

}  // namespace quarn
