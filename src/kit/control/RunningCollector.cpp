/*
 * Decides whether a PID is a live collector writing a given database. It checks in order: the
 * probe signal, the process row (zombies refused), the executable's file name, then the command
 * line, parsed again as the agent parses it, with a relative database path resolved against the
 * process's own working folder. runningCollectorPID keeps the PID from Collector::runningPID only
 * when that check passes for the default database of `folders`.
 */
#include "kit/control/RunningCollector.h"

#include <string>
#include <system_error>
#include <vector>

#include "kit/collector/AgentCommandLine.h"
#include "kit/collector/Collector.h"
#include "kit/support/Paths.h"

namespace quarn {
namespace fsys = std::filesystem;

namespace {

// The run state of a process that has exited but not been reaped.
constexpr int32_t zombieState = 5;

bool sameFile(const fsys::path& a, const fsys::path& b) {
    // Equal normal forms need no disk access. Otherwise `equivalent` must succeed: a path missing
    // on disk sets `error` and counts as another file.
    if (a.lexically_normal() == b.lexically_normal()) return true;
    std::error_code error;
    return fsys::equivalent(a, b, error) && !error;
}

}  // namespace

bool isCollectorOn(int32_t pid, const fsys::path& database, const Folders& folders, const ProcessSource& processes,
                   const SignalSender& signals) {
    if (pid <= 0 || signals.send(pid, ProcessSignal::probe) != 0) return false;
    const auto entry = processes.process(pid);
    if (!entry || entry->state == zombieState) return false;
    const auto executable = processes.executablePath(pid);
    if (!executable || fsys::path(*executable).filename() != Paths::agentExecutableName) return false;
    const std::vector<std::string> arguments = processes.arguments(pid);
    // argv[0] is skipped below, so an empty list cannot be parsed.
    if (arguments.empty()) return false;
    // The database exactly as the agent chose it from the same words.
    fsys::path used =
        AgentCommandLine::parse(std::vector<std::string>(arguments.begin() + 1, arguments.end()), folders).databasePath;
    // The agent resolved the path from its own working folder, not ours; a folder that cannot be
    // read refuses the match.
    if (used.is_relative()) {
        const auto folder = processes.workingDirectory(pid);
        if (!folder) return false;
        used = fsys::path(*folder) / used;
    }
    return sameFile(used, database);
}

std::optional<int32_t> runningCollectorPID(const Folders& folders, const ProcessSource& processes,
                                           const SignalSender& signals) {
    const auto pid = Collector::runningPID(folders, signals);
    if (!pid || !isCollectorOn(*pid, Paths::databaseURL(folders), folders, processes, signals)) return std::nullopt;
    return pid;
}

}  // namespace quarn
