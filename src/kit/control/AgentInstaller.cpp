#include "kit/control/AgentInstaller.h"

#include <filesystem>
#include <sqlite3.h>
#include <string_view>
#include <system_error>
#include <utility>

#include "kit/collector/Collector.h"
#include "kit/control/InstallFileError.h"
#include "kit/text/L10n.h"
#include "kit/support/Log.h"
#include "kit/support/Paths.h"
#include "platform/TextUtil.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace fsys = std::filesystem;

namespace {

// launchd needs a moment after bootout before the label can load again.
constexpr double afterBootoutSeconds = 0.4;
constexpr double betweenTriesSeconds = 0.8;
// As long as the store waits for a busy database.
constexpr int databaseBusyMilliseconds = 5000;
constexpr const char* lastFlushKey = "agent_last_flush";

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
std::optional<std::string> readMetaValue(const fsys::path& database, const char* key) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, databaseBusyMilliseconds);
    std::optional<std::string> value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT v FROM meta WHERE k = ?1", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC) == SQLITE_OK &&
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

void AgentInstaller::install(const std::string& agentPath) const {
    const auto& folders = environment_.folders;
    const auto& controller = environment_.controller;
    removeLegacyAgentIfNeeded();
    try {
        Paths::ensureDirectories(folders);
    } catch (const fsys::filesystem_error& error) {
        throw InstallFileError::folder(error.path1(), error.code());
    }

    // The LaunchAgents folder is the user's; it is written into, never made.
    const fsys::path plist = Paths::launchAgentURL(folders);
    const std::string text = propertyListText(agentPath, Paths::agentLogURL(folders).string());
    if (const auto error = fs::writeFileAtomicallyReporting(plist, text)) {
        throw InstallFileError::launchAgent(plist, error);
    }

    const std::string job = domain() + "/" + label;
    controller.runLaunchctlDetailed({"bootout", job});
    controller.environment().clock.sleep(afterBootoutSeconds);

    std::string lastOutput;
    for (int attempt = 0; attempt < bootstrapTries; ++attempt) {
        const auto result = controller.runLaunchctlDetailed({"bootstrap", domain(), plist.string()});
        if (result.status == 0) {
            controller.runLaunchctlDetailed({"enable", job});
            return;
        }
        lastOutput = std::string(text::trim(result.output));
        // A launchctl that cannot be started will not start on a later try either.
        if (!result.started) break;
        controller.environment().clock.sleep(betweenTriesSeconds);
    }
    throw ProcessActionError::launchd(
        T("launchctl bootstrap failed: %@", lastOutput.empty() ? T("unknown error") : lastOutput));
}

void AgentInstaller::ensureCurrent(const std::string& agentPath) const {
    // An agent the user never installed is not installed behind their back.
    std::error_code error;
    if (!fsys::exists(Paths::launchAgentURL(environment_.folders), error)) return;
    const std::string& build = environment_.buildNumber;
    if (build.empty()) return;
    if (environment_.defaults.stringFor(installedBuildKey) == build) return;
    try {
        install(agentPath);
        environment_.defaults.set(installedBuildKey, build);
    } catch (const std::exception& failure) {
        // Not stored, so the next start of the app tries again.
        Log::debug(std::string("agent upgrade failed: ") + failure.what());
    } catch (...) {
        Log::debug("agent upgrade failed: unknown error");
    }
}

void AgentInstaller::uninstall() const {
    environment_.controller.runLaunchctlDetailed({"bootout", domain() + "/" + label});
    std::error_code error;
    fsys::remove(Paths::launchAgentURL(environment_.folders), error);
}

AgentInstaller::Status AgentInstaller::status() const {
    Status status;
    std::error_code error;
    const fsys::path plist = Paths::launchAgentURL(environment_.folders);
    status.installed = fsys::exists(plist, error);
    status.pid = Collector::runningPID(environment_.folders, environment_.controller.environment().processes);
    status.running = status.pid.has_value();
    status.plistPath = plist.string();
    status.lastFlush = lastFlush();
    status.logPath = Paths::agentLogURL(environment_.folders).string();
    return status;
}

void AgentInstaller::removeLegacyAgentIfNeeded() const {
    environment_.controller.runLaunchctlDetailed({"bootout", domain() + "/" + legacyLabel});
    std::error_code error;
    fsys::remove(environment_.folders.userLaunchAgents() / legacyPlistName, error);
}

std::string AgentInstaller::domain() const {
    return "gui/" + std::to_string(environment_.controller.environment().identity.effectiveUserID());
}

std::optional<int64_t> AgentInstaller::lastFlush() const {
    const auto value = readMetaValue(Paths::databaseURL(environment_.folders), lastFlushKey);
    if (!value) return std::nullopt;
    return text::parseInt64(*value);
}

}  // namespace quarn
