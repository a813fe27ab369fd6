#include "kit/control/AgentInstaller.h"

#include "kit/collector/Collector.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "kit/control/InstallFileError.h"
#include "kit/text/L10n.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/TextUtil.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace fsys = std::filesystem;

namespace {

// The kernel's run state of a process that has ended but was not reaped.
constexpr int32_t zombieState = 5;
// As long as the store waits for a busy database.
constexpr int databaseBusyMilliseconds = 5000;
constexpr const char* lastFlushKey = "agent_last_flush";
// The end of agent.log that is read for the collector's reason.
constexpr uint64_t logTailBytes = 64 * 1024;
// How the log marks a line's level ("<stamp> [ERROR] message").
constexpr std::string_view errorTag = " [ERROR] ";
constexpr std::string_view infoTag = " [INFO] ";

// Paths may hold any character; the markup ones become entities so that
// every path still gives a list launchd can read.
std::string escapedXML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// One meta value of the history database, read without creating anything:
// a missing or unreadable database simply has no value.
// The first column of the first row `sql` gives, with `key` bound as ?1
// when given; absent when the file cannot be read or gives no such value.
std::optional<std::string> readText(const fsys::path& database, const char* sql, const char* key) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, databaseBusyMilliseconds);
    std::optional<std::string> value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        (key == nullptr || sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK) &&
        sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement, 0);
        const int bytes = sqlite3_column_bytes(statement, 0);
        if (text != nullptr && bytes >= 0) {
            value = std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

}  // namespace

AgentInstaller::AgentInstaller() : AgentInstaller(Environment{}) {}

AgentInstaller::AgentInstaller(Environment environment) : environment_(std::move(environment)) {}

std::string AgentInstaller::propertyListText(const std::string& agentPath, const std::string& logPath) {
    const std::string log = escapedXML(logPath);
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "    <key>Label</key>\n"
        "    <string>";
    text += label;
    text +=
        "</string>\n"
        "    <key>ProgramArguments</key>\n"
        "    <array>\n"
        "        <string>";
    text += escapedXML(agentPath);
    text +=
        "</string>\n"
        "        <string>run</string>\n"
        "    </array>\n"
        "    <key>RunAtLoad</key>\n"
        "    <true/>\n"
        "    <key>KeepAlive</key>\n"
        "    <dict>\n"
        "        <key>SuccessfulExit</key>\n"
        "        <false/>\n"
        "    </dict>\n"
        "    <key>ProcessType</key>\n"
        "    <string>Adaptive</string>\n"
        "    <key>ThrottleInterval</key>\n"
        "    <integer>2</integer>\n"
        "    <key>StandardOutPath</key>\n"
        "    <string>";
    text += log;
    text +=
        "</string>\n"
        "    <key>StandardErrorPath</key>\n"
        "    <string>";
    text += log;
    text +=
        "</string>\n"
        "    <key>EnvironmentVariables</key>\n"
        "    <dict>\n"
        "        <key>QUARN_VERBOSE</key>\n"
        "        <string>1</string>\n"
        "    </dict>\n"
        "</dict>\n"
        "</plist>";
    return text;
}

LoginProgram AgentInstaller::loginProgram(const std::string& agentPath, const std::string& logPath) {
    LoginProgram program;
    program.label = label;
    program.title = entryTitle;
    program.arguments = {agentPath, "run"};
    program.environment = {{"QUARN_VERBOSE", "1"}};
    program.outputFile = logPath;
    return program;
}

void AgentInstaller::install(const std::string& agentPath) const { install(agentPath, std::nullopt, false); }

void AgentInstaller::install(const std::string& agentPath, std::optional<LoginEntry::Kind> kind, bool upgrade) const {
    const auto& folders = environment_.folders;
    const auto& session = environment_.session;
    removeLegacyAgentIfNeeded();
    try {
        Paths::ensureDirectories(folders);
    } catch (const fsys::filesystem_error& error) {
        throw InstallFileError::folder(error.path1(), error.code());
    }

    const LoginProgram program = loginProgram(agentPath, Paths::agentLogURL(folders).string());
    const std::vector<LoginEntry> earlier = session.entries(folders, label);
    // A unit is replaced only through its manager: one this session cannot
    // reach would keep (or restart) what it runs, with its file gone.
    const auto unit = std::find_if(earlier.begin(), earlier.end(),
                                   [](const LoginEntry& entry) { return entry.kind == LoginEntry::Kind::serviceUnit; });
    if (!kind && unit != earlier.end()) kind = LoginEntry::Kind::serviceUnit;
    const auto written = session.write(folders, program, kind);
    if (const auto* failure = std::get_if<LoginFailure>(&written)) {
        switch (failure->step) {
            case LoginFailure::Step::folder: throw InstallFileError::folder(failure->path, failure->error);
            case LoginFailure::Step::manager:
                throw ProcessActionError::launchd(
                    T("The collector runs as the systemd user service %@, and this session cannot reach your service "
                      "manager (%@). Nothing was changed; install it again from your desktop session.",
                      unit != earlier.end() ? unit->path.filename().string() : std::string(label), failure->detail));
            case LoginFailure::Step::program:
                if (!failure->detail.empty()) {
                    throw ProcessActionError::launchd(
                        T("No login entry can start the collector from %@: its path holds \"%@\", which the "
                          "desktops read in different ways at login. Move Quarn to another folder and install again.",
                          failure->path.string(), failure->detail));
                }
                if (!text::isValidUTF8(failure->path.string())) {
                    // A name in another encoding than UTF-8 holds no control
                    // character, but no entry's text can hold it either.
                    throw ProcessActionError::launchd(
                        T("No login entry can start the collector from %@: its path is not UTF-8 text, which login "
                          "entries cannot hold. Move Quarn to another folder and install again.",
                          Log::escaped(failure->path.string())));
                }
                throw ProcessActionError::launchd(
                    T("No login entry can start the collector from %@: its path holds a control character. Move "
                      "Quarn to another folder and install again.",
                      Log::escaped(failure->path.string())));
            default: throw InstallFileError::loginEntry(failure->path, failure->error);
        }
    }
    const LoginEntry& entry = std::get<LoginEntry>(written);

    // What ran before goes first: one collector writes a database, and only
    // one entry may start it at login. A launch agent an earlier install
    // left behind on this system would show as a phantom startup item.
    for (const auto& old : earlier) session.stop(old);
    std::error_code ignored;
    fsys::remove(Paths::launchAgentURL(folders), ignored);
    // The collector it stops may be in the middle of a tick that waits for
    // a database another program holds: one started before it lets go
    // finds the database in use and ends.
    const std::optional<int32_t> stopped = runningPID();
    if (const auto holder = stopRunningCollector(stopLimitSeconds)) {
        // Nothing is started. The entries stay as they were for the next
        // login: one replaced in place starts this build, and one of another
        // kind than before is removed again.
        const bool replaced = std::any_of(earlier.begin(), earlier.end(),
                                          [&](const LoginEntry& old) { return old.path == entry.path; });
        if (!replaced) session.remove(entry);
        throw ProcessActionError::launchd(
            T("The running collector (pid %d) has not let go of the history database %d seconds after it was asked "
              "to stop, so the new one was not started. Install again in a moment.",
              static_cast<int64_t>(*holder), static_cast<int64_t>(stopLimitSeconds)));
    }
    for (const auto& old : earlier) {
        if (old.path != entry.path) session.remove(old);
    }

    // A failed upgrade keeps its entry: the next login and the next start
    // of the app try again. A failed install by the user leaves nothing of
    // itself to start at the next login.
    const auto discard = [&](bool stop) {
        if (upgrade) return;
        if (stop) session.stop(entry);
        session.remove(entry);
    };
    const uint64_t logStart = logSize();
    const auto startedAt = static_cast<int64_t>(environment_.controller.environment().clock.now()) - 1;
    if (const auto failure = session.start(entry, program)) {
        discard(false);
        throw ProcessActionError::launchd(T("Could not start the collector: %@", failure->detail));
    }
    // Installed means running: the collector names itself in agent.pid once
    // its database is open, and says in its log why it cannot. The one it
    // stopped does not count, even while it still names itself there.
    const auto started = [&] {
        const auto pid = runningPID();
        return pid.has_value() && pid != stopped;
    };
    const auto settled = [&] { return started() || collectorFailure(logSince(logStart)).has_value(); };
    if (!waitUntil(settled, startWaitSeconds) && collectorStarting(agentPath, startedAt)) {
        waitUntil([&] { return settled() || !collectorStarting(agentPath, startedAt); }, startLimitSeconds);
    }
    // Still opening its database at the end: it runs, only slowly.
    const bool running =
        started() || (!collectorFailure(logSince(logStart)) && collectorStarting(agentPath, startedAt));
    if (!running) {
        const std::string why = whyNotRunning(entry, logStart);
        // An entry that fails now fails again at every login.
        discard(true);
        throw ProcessActionError::launchd(T("Could not start the collector: %@", why));
    }
    if (!environment_.buildNumber.empty()) environment_.defaults.set(installedBuildKey, environment_.buildNumber);
}

void AgentInstaller::ensureCurrent(const std::string& agentPath) const {
    // An agent the user never installed is not installed behind their back.
    const std::vector<LoginEntry> entries = environment_.session.entries(environment_.folders, label);
    if (entries.empty()) return;
    // An entry that starts another agent (the app moved or was replaced) is
    // pointed at this one whatever the build says.
    const bool pointsHere = std::any_of(entries.begin(), entries.end(), [&](const LoginEntry& entry) {
        return !entry.arguments.empty() && entry.arguments[0] == agentPath;
    });
    const std::string& build = environment_.buildNumber;
    if (pointsHere && (build.empty() || environment_.defaults.stringFor(installedBuildKey) == build)) return;
    try {
        // The entry stays of its kind: a start of the app decides nothing
        // about how the collector starts at login.
        install(agentPath, entries.front().kind, true);
    } catch (const std::exception& failure) {
        upgradeFailed(failure.what());
    } catch (...) {
        upgradeFailed("unknown error");
    }
}

void AgentInstaller::upgradeFailed(const std::string& reason) const {
    // The entry stays, so the next login tries again. No build is recorded,
    // so the next start of the app does too, even when the entry now starts
    // this agent (the app moved, the build is the same).
    environment_.defaults.remove(installedBuildKey);
    Log::error("agent upgrade failed: " + reason);
}

void AgentInstaller::uninstall() const {
    const auto& session = environment_.session;
    const std::vector<LoginEntry> entries = session.entries(environment_.folders, label);
    for (const auto& entry : entries) session.stop(entry);
    // A collector started by hand or at login from an autostart entry has no
    // manager to stop it.
    stopRunningCollector(stopWaitSeconds);
    for (const auto& entry : entries) session.remove(entry);
    std::error_code error;
    fsys::remove(Paths::launchAgentURL(environment_.folders), error);
}

AgentInstaller::Status AgentInstaller::status() const {
    Status status;
    const auto& agentPath = environment_.agentPath;
    const std::vector<LoginEntry> entries = environment_.session.entries(environment_.folders, label);
    for (const auto& entry : entries) {
        const bool ours = !agentPath || (!entry.arguments.empty() && entry.arguments[0] == agentPath->string());
        if (ours && !status.installed) {
            status.installed = true;
            status.plistPath = entry.path.string();
        }
    }
    if (!status.installed && !entries.empty()) status.plistPath = entries.front().path.string();
    status.pid = runningPID();
    status.running = status.pid.has_value();
    for (const auto& entry : entries) {
        if (status.running) break;
        status.running = environment_.session.isActive(entry);
    }
    status.lastFlush = lastFlush();
    status.lastStop = lastStop();
    status.logPath = Paths::agentLogURL(environment_.folders).string();
    // logSince reads no more than the log's last logTailBytes.
    status.lastFailure = collectorFailure(logSince(0));
    return status;
}

std::optional<std::string> AgentInstaller::collectorFailure(std::string_view log) {
    std::optional<std::string> failure;
    for (const auto line : text::nonEmptyLines(log)) {
        const auto error = line.find(errorTag);
        if (error != std::string_view::npos) {
            const std::string_view message = line.substr(error + errorTag.size());
            for (const std::string_view prefix : {Collector::startFailedMessage, Collector::stoppedMessage}) {
                if (message.starts_with(prefix) && message.size() > prefix.size()) {
                    failure = std::string(message.substr(prefix.size()));
                }
            }
            continue;
        }
        const auto info = line.find(infoTag);
        if (info != std::string_view::npos && line.substr(info + infoTag.size()).starts_with(Collector::startedMessage)) {
            failure.reset();
        }
    }
    return failure;
}

bool AgentInstaller::collectorStarting(const std::string& agentPath, int64_t since) const {
    const auto& environment = environment_.controller.environment();
    const uint32_t user = environment.identity.effectiveUserID();
    std::vector<ProcessEntry> table;
    environment.processes.processTable(table);
    return std::any_of(table.begin(), table.end(), [&](const ProcessEntry& process) {
        return process.uid == user && process.startSecond >= since && process.state != zombieState &&
               environment.processes.executablePath(process.pid) == agentPath;
    });
}

std::string AgentInstaller::whyNotRunning(const LoginEntry& entry, uint64_t logStart) const {
    if (auto own = collectorFailure(logSince(logStart))) return *own;
    if (const auto exit = environment_.session.lastExit(entry)) {
        return exit->signalled ? T("it was ended by signal %d", exit->number)
                               : T("it exited with status %d", exit->number);
    }
    return T("no collector was running %d seconds after it was started", static_cast<int64_t>(startWaitSeconds));
}

uint64_t AgentInstaller::logSize() const { return fs::fileSize(Paths::agentLogURL(environment_.folders)).value_or(0); }

std::string AgentInstaller::logSince(uint64_t start) const {
    std::ifstream file(Paths::agentLogURL(environment_.folders), std::ios::binary);
    if (!file) return {};
    file.seekg(0, std::ios::end);
    const auto end = static_cast<uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
    // A log that shrank was started afresh: all of it is new.
    if (start > end) start = 0;
    // Only the last part counts when much was written since.
    if (end - start > logTailBytes) start = end - logTailBytes;
    std::string text(static_cast<size_t>(end - start), '\0');
    file.seekg(static_cast<std::streamoff>(start));
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return text;
}

void AgentInstaller::removeLegacyAgentIfNeeded() const {
    environment_.controller.runLaunchctlDetailed({"bootout", domain() + "/" + legacyLabel});
    std::error_code error;
    fsys::remove(environment_.folders.userLaunchAgents() / legacyPlistName, error);
}

std::optional<int32_t> AgentInstaller::runningPID() const {
    return Collector::runningPID(environment_.folders, environment_.controller.environment().processes);
}

std::optional<int32_t> AgentInstaller::stopRunningCollector(double seconds) const {
    const auto pid = runningPID();
    if (!pid) return std::nullopt;
    const auto& controller = environment_.controller.environment();
    // One that cannot be signalled has ended since it was named, or still
    // holds the database and cannot be asked to stop.
    if (controller.signalSender.send(*pid, ProcessSignal::terminate) != 0) {
        return runningPID() == pid ? pid : std::nullopt;
    }
    // It has ended once it no longer holds the database's lock. Its PID file
    // goes first, while it still closes the database: a collector started
    // before the lock is let go finds the file in use and exits.
    const fsys::path database = Paths::databaseURL(environment_.folders);
    const bool ended = waitUntil(
        [&] {
            const auto process = controller.processes.process(*pid);
            return !process || process->state == zombieState || !controller.processes.holdsFileLock(*pid, database);
        },
        seconds);
    if (ended) return std::nullopt;
    return pid;
}

template <typename Done>
bool AgentInstaller::waitUntil(Done done, double seconds) const {
    const Clock& clock = environment_.controller.environment().clock;
    const uint64_t deadline = clock.uptimeNanoseconds() + static_cast<uint64_t>(seconds * 1e9);
    while (!done()) {
        if (clock.uptimeNanoseconds() >= deadline) return false;
        clock.sleep(pollSeconds);
    }
    return true;
}

std::string AgentInstaller::domain() const {
    return "gui/" + std::to_string(environment_.controller.environment().identity.effectiveUserID());
}

std::optional<int64_t> AgentInstaller::lastFlush() const {
    const auto value = readText(Paths::databaseURL(environment_.folders), "SELECT v FROM meta WHERE k = ?1", lastFlushKey);
    if (!value) return std::nullopt;
    return text::parseInt64(*value);
}

std::optional<int64_t> AgentInstaller::lastStop() const {
    const auto value = readText(Paths::databaseURL(environment_.folders),
                                "SELECT CAST(MAX(ts) AS TEXT) FROM event WHERE kind = 'agent_stop'", nullptr);
    if (!value) return std::nullopt;
    return text::parseInt64(*value);
}

}  // namespace quarn
