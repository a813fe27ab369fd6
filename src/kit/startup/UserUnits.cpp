/*
 * Turns `systemctl --user` output into startup items and sends enable, disable and stop requests
 * back. scan runs list-unit-files and keeps the listable service names. It passes them all to one
 * show call, parses the blank-line-separated blocks into Unit records, and converts each one
 * through item, keeping one item per file path. Every call goes through run, which prepends
 * --user, applies a timeout from the context and reduces the CommandResult to either done with
 * output or an error text.
 */
#include "kit/startup/UserUnits.h"

#include <algorithm>
#include <set>

#include "kit/text/L10n.h"
#include "platform/ProcessSource.h"
#include "platform/TextUtil.h"

namespace quarn {
namespace {

// The properties a scan asks for.
constexpr std::string_view showProperties =
    "Id,UnitFileState,ActiveState,MainPID,ExecStart,FragmentPath,Restart,Description";

// Unit files that are not units of their own: another name of a unit,
// or made by a generator (autostart entries among them, listed as such)
// or at run time.
bool listable(const std::string& name, const std::string& state) {
    if (!isServiceUnitName(name)) return false;  // templates ("x@.service") included
    // Any other state passes, masked ones included; item later drops a unit whose file is
    // /dev/null.
    return state != "alias" && state != "generated" && state != "transient";
}

// Matches on the folder plus a trailing slash, so a folder /home/a does not claim /home/ab/x. An
// empty folder matches nothing rather than every path.
bool isUnder(const std::string& path, const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::string prefix = folder.string();
    if (!prefix.ends_with('/')) prefix += '/';
    return path.starts_with(prefix);
}

// Where a unit file lives: the user's own folders (runtime ones included),
// the administrator's, or the distribution's packages.
StartupScope scopeOf(const std::string& fragment, const Folders& folders) {
    // The checks run in order: the user's folders, then /run/user/, then /etc/ or /usr/local/ as
    // globalAgent. Anything else, such as a unit under /usr/lib, becomes systemAgent.
    if (isUnder(fragment, folders.home) || isUnder(fragment, folders.config) ||
        isUnder(fragment, folders.applicationSupport)) {
        return StartupScope::userAgent;
    }
    // The manager's folders in the user's runtime folder (/run/user/UID:
    // units linked or enabled until the next boot) are the user's too.
    if (fragment.starts_with("/run/user/")) return StartupScope::userAgent;
    if (fragment.starts_with("/etc/") || fragment.starts_with("/usr/local/")) return StartupScope::globalAgent;
    return StartupScope::systemAgent;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> UserUnits::parseUnitFiles(std::string_view output) {
    std::vector<std::pair<std::string, std::string>> units;
    for (auto line : text::nonEmptyLines(output)) {
        std::vector<std::string_view> fields;
        for (auto field : text::split(line, ' ')) {
            if (!field.empty()) fields.push_back(text::trim(field));
        }
        if (fields.size() < 2) continue;
        units.emplace_back(std::string(fields[0]), std::string(fields[1]));
    }
    return units;
}

std::vector<UserUnits::Unit> UserUnits::parseShow(std::string_view output) {
    std::vector<Unit> units;
    Unit current;
    std::set<std::string, std::less<>> seen;  // keys of the current block; the first of each counts
    const auto finish = [&] {
        if (!current.id.empty()) units.push_back(std::move(current));
        current = Unit{};
        seen.clear();
    };
    // The bound includes output.size(), so a last line without a newline is still read. For
    // "Id=a\n" the loop reads "Id=a", then an empty piece at offset 5 that ends the block, and
    // then start becomes 6, which stops the loop.
    for (std::size_t start = 0; start <= output.size();) {
        const auto end = output.find('\n', start);
        const std::string_view line =
            output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? output.size() + 1 : end + 1;
        // A blank line ends a block. finish keeps the block only when it had an Id, so repeated
        // blank lines add nothing.
        if (line.empty()) {
            finish();
            continue;
        }
        const auto equals = line.find('=');
        // Lines without '=' are skipped. The value is everything after the first '=', so a value
        // that itself contains '=' stays whole.
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (!seen.emplace(key).second) continue;
        if (key == "Id") current.id = value;
        else if (key == "UnitFileState") current.unitFileState = value;
        else if (key == "ActiveState") current.activeState = value;
        else if (key == "MainPID") current.mainPID = text::parseInt32(value).value_or(0);
        else if (key == "ExecStart") current.program = execStartProgram(value);
        else if (key == "FragmentPath") current.fragmentPath = value;
        else if (key == "Restart") current.restart = value;
        else if (key == "Description") current.description = value;
    }
    // Flushes a last block that no blank line closed.
    finish();
    return units;
}

// For "{ path=/usr/bin/x ; argv[]=... }" the head is removed and the path runs to the first " ;",
// which gives /usr/bin/x. A value with a different head, no " ;" or a relative path gives an empty
// string.
std::string UserUnits::execStartProgram(std::string_view value) {
    constexpr std::string_view head = "{ path=";
    if (!value.starts_with(head)) return {};
    value.remove_prefix(head.size());
    const auto end = value.find(" ;");
    const std::string_view path = value.substr(0, end);
    if (!path.starts_with('/') || end == std::string_view::npos) return {};
    return std::string(path);
}

std::optional<StartupItem> UserUnits::item(const Unit& unit, const Folders& folders) {
    // The fragment path must be absolute, so an empty path, meaning the manager knows no file,
    // gives no item.
    if (!unit.fragmentPath.starts_with('/') || unit.fragmentPath == "/dev/null") return std::nullopt;
    const std::string& state = unit.unitFileState;
    StartupItem item;
    item.label = unit.id;
    item.path = unit.fragmentPath;
    item.scope = scopeOf(unit.fragmentPath, folders);
    item.program = unit.program;
    // Enabled or not, a unit with a login switch is made to start at login.
    item.runAtLoad = state == "enabled" || state == "enabled-runtime" || state == "disabled";
    // Any Restart value except empty or "no" counts as keep-alive, so "on-failure" does too.
    item.keepAlive = !unit.restart.empty() && unit.restart != "no";
    // Masked units count as disabled, like plainly disabled ones.
    item.disabled = state == "disabled" || state == "masked" || state == "masked-runtime";
    // A service is its own owner: its programs are often shared ones (a
    // shell, an interpreter, a launcher), its description names it.
    item.owner = unit.description.empty() ? unit.id : unit.description;
    if (!unit.program.empty()) item.ownerPath = unit.program;
    // A main PID is reported only when it is positive and the unit is neither inactive nor failed;
    // a nonzero PID in those states is ignored.
    if (unit.mainPID > 0 && unit.activeState != "inactive" && unit.activeState != "failed") {
        item.runningPID = unit.mainPID;
    }
    item.source = StartupSource::userUnit;
    // Linked units are left alone: disabling one removes the link that makes it known.
    item.hasLoginSwitch = state == "enabled" || state == "disabled";
    // systemd reports "static" for unit files that have no install information, so they cannot be
    // enabled.
    item.onDemand = state == "static";
    item.unitFileState = state;
    return item;
}

std::vector<StartupItem> UserUnits::scan(const Context& context) {
    if (context.systemctl.empty()) return {};
    const Run list = run({"list-unit-files", "--type=service", "--no-legend", "--no-pager"}, context.timeoutSeconds,
                         context);
    // If the listing fails, the scan is empty rather than partial.
    if (!list.done) return {};
    // All listable names go to one show call. The "--" keeps a name that starts with '-' from
    // being read as an option.
    std::vector<std::string> arguments{"show", "-p", std::string(showProperties), "--no-pager", "--"};
    for (const auto& [name, state] : parseUnitFiles(list.output)) {
        if (listable(name, state)) arguments.push_back(name);
    }
    // No name was added after "--", so the scan is empty and no second command runs.
    if (arguments.back() == "--") return {};
    // Files can be listed without a running manager; their state cannot.
    const Run shown = run(std::move(arguments), context.timeoutSeconds, context);
    if (!shown.done) return {};
    std::vector<StartupItem> items;
    std::set<std::string> paths;  // an item per unit file
    for (const auto& unit : parseShow(shown.output)) {
        // parseShow may return blocks whose id is not a service name; these are skipped.
        if (!isServiceUnitName(unit.id)) continue;
        auto item = UserUnits::item(unit, context.folders);
        // When two units resolve to the same file, only the first one in show's order becomes an
        // item.
        if (item && paths.insert(item->path).second) items.push_back(std::move(*item));
    }
    return items;
}

std::optional<std::string> UserUnits::setEnabled(const StartupItem& item, bool enabled, const Context& context) {
    // A label that fails the service-name check is never passed to systemctl; the localised
    // message names the label instead.
    if (!isServiceUnitName(item.label)) return T("%@ is not a service unit.", item.label);
    const Run result = run({enabled ? "enable" : "disable", "--", item.label}, context.changeTimeoutSeconds, context);
    if (result.done) return std::nullopt;
    // systemctl's own trimmed stderr is preferred. The generic message covers an empty stderr or
    // one that is not valid UTF-8, which run leaves empty.
    if (!result.error.empty()) return result.error;
    return enabled ? T("systemctl enable failed") : T("systemctl disable failed");
}

std::optional<std::string> UserUnits::stop(const StartupItem& item, const Context& context) {
    if (!isServiceUnitName(item.label)) return T("%@ is not a service unit.", item.label);
    const Run result = run({"stop", "--", item.label}, context.stopTimeoutSeconds, context);
    if (result.done) return std::nullopt;
    if (!result.error.empty()) return result.error;
    return T("systemctl stop failed");
}

std::optional<std::string> UserUnits::unitFileState(const std::string& unit, const Context& context) {
    if (!isServiceUnitName(unit)) return std::nullopt;
    const Run result = run({"show", "-p", "UnitFileState", "--no-pager", "--", unit}, context.timeoutSeconds, context);
    if (!result.done) return std::nullopt;
    constexpr std::string_view key = "UnitFileState=";
    // Returns the text after "UnitFileState=", which may be empty. A failed run or a missing line
    // gives nullopt.
    for (auto line : text::nonEmptyLines(result.output)) {
        if (line.starts_with(key)) return std::string(line.substr(key.size()));
    }
    return std::nullopt;
}

UserUnits::Run UserUnits::run(std::vector<std::string> arguments, double timeout, const Context& context) {
    CommandRequest request;
    request.program = context.systemctl;
    request.arguments = std::move(arguments);
    // Putting --user in front makes every command address the user's manager rather than the
    // system's.
    request.arguments.insert(request.arguments.begin(), "--user");
    request.timeoutSeconds = timeout;
    const CommandResult result = context.runner.run(request);
    Run outcome;
    // Outcomes are tried in order: a failed start gives the program path and the start error; a
    // timeout gives a fixed text; a zero exit with valid UTF-8 output is done. Anything else,
    // including a zero exit whose output is not UTF-8, falls to stderr.
    if (!result.started) {
        outcome.error = context.systemctl + ": " + result.startError;
    } else if (result.timedOut) {
        outcome.error = T("systemctl timed out");
    } else if (result.succeeded() && text::isValidUTF8(result.output)) {
        outcome.done = true;
        outcome.output = result.output;
    } else if (text::isValidUTF8(result.error)) {
        outcome.error = std::string(text::trim(result.error));
    }
    return outcome;
}

}  // namespace quarn
