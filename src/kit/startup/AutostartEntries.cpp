#include "kit/startup/AutostartEntries.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "kit/support/FolderListing.h"
#include "kit/text/L10n.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/ReadBudget.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view entrySuffix = ".desktop";
// The program that sets variables for the one it starts.
constexpr std::string_view envProgram = "env";
// What GIO sets in the environment of a program it launched from an entry.
constexpr std::string_view launchedDesktopFileVariable = "GIO_LAUNCHED_DESKTOP_FILE";
// The folder name every autostart folder has.
constexpr std::string_view autostartFolderName = "autostart";

// "NAME=VALUE" with a shell name.
bool isAssignment(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    const std::string_view name = word.substr(0, equals);
    if (name[0] >= '0' && name[0] <= '9') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The switches with which an entry is turned off at login.
constexpr std::string_view hiddenKey = "Hidden";
constexpr std::string_view gnomeEnabledKey = "X-GNOME-Autostart-enabled";
// The kernel's run state of a process that has ended but was not reaped.
constexpr int32_t zombieState = 5;

// Whether something (a file, a folder, a link, even a dangling one) is at `path`.
bool present(const stdfs::path& path) {
    std::error_code error;
    const auto status = stdfs::symlink_status(path, error);
    return !error && status.type() != stdfs::file_type::not_found && status.type() != stdfs::file_type::none;
}

std::vector<stdfs::path> systemFolders(const Folders& folders) {
    std::vector<stdfs::path> autostart;
    for (const auto& folder : folders.configDirs) autostart.push_back(folder / "autostart");
    return autostart;
}

// The file that decides the entry `id`: the user's, whatever it holds, else
// the first system folder's.
struct DecidingFile {
    stdfs::path path;
    bool user = false;
};

std::optional<DecidingFile> decidingFile(std::string_view id, const Folders& folders) {
    const stdfs::path user = folders.userAutostart() / stdfs::path(id);
    if (present(user)) return DecidingFile{user, true};
    for (const auto& folder : systemFolders(folders)) {
        const stdfs::path candidate = folder / stdfs::path(id);
        if (present(candidate)) return DecidingFile{candidate, false};
    }
    return std::nullopt;
}

// The text of an entry file, read within `budget` when a scan gives one.
std::optional<std::string> entryText(const stdfs::path& file, ReadBudget* budget) {
    if (budget != nullptr) return budget->read(file, DesktopEntry::maxFileBytes);
    return fs::readRegularFile(file, DesktopEntry::maxFileBytes);
}

// The text of the system's entry `id` (the first system folder that has
// one decides); absent when there is none or it does not parse.
std::optional<std::string> systemText(std::string_view id, const Folders& folders, ReadBudget* budget = nullptr) {
    for (const auto& folder : systemFolders(folders)) {
        const stdfs::path candidate = folder / stdfs::path(id);
        if (!present(candidate)) continue;
        auto text = entryText(candidate, budget);
        if (!text || !DesktopEntry::parse(*text)) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

bool switchedOff(const DesktopEntry& entry) {
    return entry.hidden() || entry.boolean(gnomeEnabledKey) == false;
}

// The text with the switches that turn it off removed.
std::string switchedOn(const std::string& text) {
    std::string result = DesktopEntry::withoutKey(text, hiddenKey);
    const auto entry = DesktopEntry::parse(result);
    if (entry && entry->boolean(gnomeEnabledKey) == false) result = DesktopEntry::withoutKey(result, gnomeEnabledKey);
    return result;
}

// Two entries that differ at most in their switches.
bool sameApartFromSwitches(const std::string& a, const std::string& b) {
    const auto strip = [](const std::string& text) {
        return DesktopEntry::parse(DesktopEntry::withoutKey(DesktopEntry::withoutKey(text, hiddenKey), gnomeEnabledKey));
    };
    const auto left = strip(a);
    const auto right = strip(b);
    return left && right && *left == *right;
}

// A command as the program `env` runs it: "env NAME=VALUE ... program
// arguments" starts the program with the variables set. With options of
// env's own, what runs is left as written (env itself, which ties nothing).
std::vector<std::string> throughEnv(std::vector<std::string> command) {
    if (command.empty() || startup_item::lastPathComponent(command.front()) != envProgram) return command;
    std::size_t first = 1;
    while (first < command.size() && isAssignment(command[first])) ++first;
    if (first >= command.size() || command[first].starts_with('-')) return command;
    command.erase(command.begin(), command.begin() + static_cast<std::ptrdiff_t>(first));
    return command;
}

// One entry in effect, with its command (the program resolved).
struct Resolved {
    StartupItem item;
    std::vector<std::string> command;
};

std::optional<Resolved> resolve(std::string_view id, const AutostartEntries::Context& context,
                                ReadBudget* budget = nullptr) {
    const auto deciding = decidingFile(id, context.folders);
    if (!deciding) return std::nullopt;
    const auto text = entryText(deciding->path, budget);
    if (!text) return std::nullopt;
    const auto entry = DesktopEntry::parse(*text);
    if (!entry) return std::nullopt;

    // A user's entry that only switches a system entry off ("Hidden=true"
    // and nothing else) takes its command and names from that entry.
    std::optional<DesktopEntry> system;
    const DesktopEntry* fields = &*entry;
    if (!entry->string("Exec")) {
        if (!deciding->user || !entry->hidden()) return std::nullopt;
        const auto shipped = systemText(id, context.folders, budget);
        if (shipped) system = DesktopEntry::parse(*shipped);
        if (!system) return std::nullopt;
        fields = &*system;
    }
    if (fields->type() != "Application") return std::nullopt;
    const std::string& searchPath = context.session.searchPath;
    if (!fields->installed(searchPath)) return std::nullopt;

    Resolved resolved;
    // An Exec that breaks the quoting rules still names an entry; its program stays unknown.
    resolved.command = throughEnv(fields->exec().value_or(std::vector<std::string>{}));
    if (!resolved.command.empty()) {
        if (const auto program = desktop_entry::findProgram(resolved.command.front(), searchPath)) {
            resolved.command.front() = program->string();
        }
    }
    StartupItem& item = resolved.item;
    item.label = std::string(id);
    item.path = deciding->path.string();
    item.scope = deciding->user ? StartupScope::userAgent : StartupScope::globalAgent;
    item.program = resolved.command.empty() ? std::string() : resolved.command.front();
    // Everything in an autostart folder is there to start at login.
    item.runAtLoad = true;
    // An entry kept to other desktops does not start here, whatever its switch says.
    item.otherDesktop = !fields->showsIn(context.session.currentDesktops);
    item.disabled = switchedOff(*entry) || item.otherDesktop;
    const auto name = fields->localeString("Name", context.locale);
    if (name && !name->empty()) {
        item.owner = *name;
    } else {
        item.owner = item.program.empty() ? "\u2014" : startup_item::lastPathComponent(item.program);
    }
    if (!item.program.empty()) item.ownerPath = item.program;
    item.source = StartupSource::autostart;
    // Switching it on here would not start it here.
    item.hasLoginSwitch = !item.otherDesktop;
    return resolved;
}

// The oldest process of the user tied to each entry: by the session's marks
// or by the entry's whole command. An entry no process is surely tied to
// shows no process (and offers none to quit).
void markRunning(std::vector<Resolved>& entries, const AutostartEntries::Context& context) {
    struct Program {
        Resolved* entry;
        std::string canonical;
        std::optional<ProcessEntry> best;
    };
    std::vector<Program> programs;
    for (auto& entry : entries) {
        std::string canonical;
        if (!entry.command.empty() && entry.command.front().starts_with('/')) {
            std::error_code error;
            const stdfs::path resolved = stdfs::weakly_canonical(entry.command.front(), error);
            canonical = error ? entry.command.front() : resolved.string();
        }
        programs.push_back({&entry, std::move(canonical), std::nullopt});
    }
    if (programs.empty()) return;

    std::vector<ProcessEntry> table;
    context.processes.processTable(table);
    for (const auto& process : table) {
        if (process.uid != context.userID || process.state == zombieState) continue;
        const auto executable = context.processes.executablePath(process.pid);
        const auto arguments = context.processes.arguments(process.pid);
        const auto launched = context.processes.environmentValue(process.pid, launchedDesktopFileVariable);
        const auto unit = context.processes.unitPlacement(process.pid);
        for (auto& program : programs) {
            const bool tied =
                AutostartEntries::carriesMark(launched, unit, program.entry->item.label) ||
                AutostartEntries::runsCommand(executable, arguments, program.entry->command, program.canonical);
            if (!tied) continue;
            const bool older = !program.best || process.startSecond < program.best->startSecond ||
                               (process.startSecond == program.best->startSecond && process.pid < program.best->pid);
            if (older) program.best = process;
        }
    }
    for (const auto& program : programs) {
        if (program.best) program.entry->item.runningPID = program.best->pid;
    }
}

std::optional<std::string> writeEntry(const stdfs::path& file, const std::string& text, bool keepMode) {
    std::error_code error;
    stdfs::create_directories(file.parent_path(), error);
    if (error) return T("Could not write %@: %@", file.string(), fs::errorText(error.value()));
    uint32_t mode = 0644;
    if (keepMode) {
        const auto status = stdfs::status(file, error);
        if (!error && stdfs::is_regular_file(status)) mode = static_cast<uint32_t>(status.permissions()) & 0777u;
    }
    if (const auto failed = fs::writeFileAtomicallyReporting(file, text, mode)) {
        return T("Could not write %@: %@", file.string(), fs::errorText(failed.value()));
    }
    return std::nullopt;
}

std::string notInThisSession(std::string_view id) {
    return T("%@ does not start in this desktop session (OnlyShowIn or NotShowIn).", std::string(id));
}

}  // namespace

bool AutostartEntries::isEntryName(std::string_view id) {
    if (id.size() <= entrySuffix.size() || !id.ends_with(entrySuffix) || id.starts_with('.')) return false;
    return std::none_of(id.begin(), id.end(),
                        [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool AutostartEntries::runsCommand(const std::optional<std::string>& executable,
                                   const std::vector<std::string>& arguments, const std::vector<std::string>& command,
                                   const std::string& canonicalProgram) {
    // A bare program (a shell, sleep, an editor) runs in many processes the entry never started.
    if (command.size() < 2 || !command.front().starts_with('/')) return false;
    const std::string& program = command.front();
    const auto isProgram = [&](const std::string& path) { return path == program || path == canonicalProgram; };
    const auto sameArguments = [&](std::size_t first) {
        return arguments.size() == first + command.size() - 1 &&
               std::equal(command.begin() + 1, command.end(), arguments.begin() + static_cast<std::ptrdiff_t>(first));
    };
    // A script is run by the interpreter its first line names, with the script's path as its second word.
    if (executable && isProgram(*executable) && sameArguments(1)) return true;
    return arguments.size() >= 2 && isProgram(arguments[1]) && sameArguments(2);
}

bool AutostartEntries::carriesMark(const std::optional<std::string>& launchedDesktopFile,
                                   const std::optional<UnitPlacement>& unit, std::string_view id) {
    if (launchedDesktopFile) {
        const stdfs::path file(*launchedDesktopFile);
        if (file.filename() == id && file.parent_path().filename() == autostartFolderName) return true;
    }
    return unit && unit->manager == UnitPlacement::Manager::user && unit->unit == generatedUnitName(id);
}

std::string AutostartEntries::generatedUnitName(std::string_view id) {
    std::string_view name = id;
    if (name.ends_with(entrySuffix)) name.remove_suffix(entrySuffix.size());
    std::string escaped;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                           c == '_' || (c == '.' && i > 0);
        if (c == '/') {
            escaped += '-';
        } else if (plain) {
            escaped += c;
        } else {
            constexpr char digits[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            escaped += "\\x";
            escaped += digits[byte >> 4u];
            escaped += digits[byte & 0xfu];
        }
    }
    return "app-" + escaped + "@autostart.service";
}

std::vector<StartupItem> AutostartEntries::scan(const Context& context) {
    std::set<std::string> ids;
    std::vector<stdfs::path> folders{context.folders.userAutostart()};
    for (const auto& folder : systemFolders(context.folders)) folders.push_back(folder);
    for (const auto& folder : folders) {
        for (auto& name : listing::sortedNames(folder)) {
            if (ids.size() >= maxEntries) break;
            if (isEntryName(name)) ids.insert(std::move(name));
        }
    }
    std::vector<Resolved> entries;
    ReadBudget budget(maxEntries, maxEntryBytes);
    for (const auto& id : ids) {
        if (budget.exhausted()) break;
        if (auto entry = resolve(id, context, &budget)) entries.push_back(std::move(*entry));
    }
    markRunning(entries, context);
    std::vector<StartupItem> items;
    items.reserve(entries.size());
    for (auto& entry : entries) items.push_back(std::move(entry.item));
    return items;
}

std::optional<StartupItem> AutostartEntries::read(std::string_view id, const Context& context) {
    if (!isEntryName(id)) return std::nullopt;
    auto entry = resolve(id, context);
    if (!entry) return std::nullopt;
    return std::move(entry->item);
}

std::optional<std::string> AutostartEntries::setEnabled(std::string_view id, bool enabled, const Context& context) {
    if (!isEntryName(id)) return T("%@ is not an autostart entry.", std::string(id));
    const stdfs::path user = context.folders.userAutostart() / stdfs::path(id);
    const auto system = systemText(id, context.folders);

    if (!present(user)) {
        if (!system) return T("%@ no longer exists.", std::string(id));
        if (!enabled) return writeEntry(user, DesktopEntry::withKey(*system, hiddenKey, "true"), false);
        // A system entry shipped switched off: the user's copy switches it on.
        const std::string on = switchedOn(*system);
        const auto entry = DesktopEntry::parse(on);
        if (!entry || !entry->showsIn(context.session.currentDesktops)) return notInThisSession(id);
        return writeEntry(user, on, false);
    }

    const auto text = fs::readRegularFile(user, DesktopEntry::maxFileBytes);
    if (!text || !DesktopEntry::parse(*text)) return T("Could not read %@.", user.string());
    if (!enabled) return writeEntry(user, DesktopEntry::withKey(*text, hiddenKey, "true"), true);

    const std::string on = switchedOn(*text);
    const auto entry = DesktopEntry::parse(on);
    const auto systemEntry = system ? DesktopEntry::parse(*system) : std::nullopt;
    const bool systemStarts = systemEntry && !switchedOff(*systemEntry) &&
                              systemEntry->showsIn(context.session.currentDesktops);
    // The user's entry only switched off a system entry that starts by
    // itself: without it, that entry is in effect again.
    if (systemStarts && (!entry || !entry->string("Exec") || sameApartFromSwitches(on, *system))) {
        std::error_code error;
        if (!stdfs::remove(user, error) && error) {
            return T("Could not remove %@: %@", user.string(), fs::errorText(error.value()));
        }
        return std::nullopt;
    }
    const DesktopEntry* fields = entry && entry->string("Exec") ? &*entry : (systemEntry ? &*systemEntry : nullptr);
    if (fields == nullptr || !fields->showsIn(context.session.currentDesktops)) return notInThisSession(id);
    return writeEntry(user, on, true);
}

}  // namespace quarn
