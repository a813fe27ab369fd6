#include "kit/attribution/DesktopAppIndex.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "kit/support/FolderListing.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/ReadBudget.h"

namespace quarn {
namespace {

namespace fsys = std::filesystem;

constexpr std::size_t ambiguous = std::numeric_limits<std::size_t>::max();
constexpr std::array<std::string_view, 4> shells{"sh", "bash", "dash", "zsh"};
constexpr std::string_view snapLaunchers = "/snap/bin/";
// Where a Flatpak sandbox puts the app's own programs.
constexpr std::string_view flatpakSandboxBin = "/app/bin/";

// A folder's modification time in nanoseconds as `state` gives it; -1 when it is missing.
int64_t modifiedNanoseconds(const std::optional<fs::FileState>& state) { return state ? state->modifiedNanos : -1; }

std::string_view baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "firefox" -> firefox, "foo.bar" (app bar of snap foo) -> foo.
std::string snapOf(std::string_view launcher) { return std::string(launcher.substr(0, launcher.find('.'))); }

// Shells and interpreters: the process shows the interpreter, which runs
// every shell command and the scripts and programs of many other apps too,
// so it tells nothing about the app, whether the entry hands it a script or
// starts it alone. Versioned names count (python3.11, perl5.36, lua5.4),
// programs that merely begin alike (luakit, phpstorm.sh) do not.
bool isInterpreter(std::string_view name) {
    constexpr std::array<std::string_view, 17> exact{"sh",   "bash",   "dash", "zsh",  "ksh",  "mksh",
                                                     "ash",  "rbash",  "fish", "csh",  "tcsh", "pwsh",
                                                     "node", "nodejs", "java", "mono", "gjs-console"};
    constexpr std::array<std::string_view, 9> versioned{"python", "pypy", "perl", "ruby", "lua",
                                                        "php",    "tclsh", "wish", "gjs"};
    if (std::find(exact.begin(), exact.end(), name) != exact.end()) return true;
    return std::any_of(versioned.begin(), versioned.end(), [&](std::string_view stem) {
        return name.starts_with(stem) && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()),
                                                     name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    });
}

int countOf(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1000)); }

// The real path of a program: links resolved, as a process's executable shows it.
std::optional<std::string> realProgram(const fsys::path& program) {
    std::error_code error;
    const fsys::path real = fsys::canonical(program, error);
    if (error) return std::nullopt;
    return real.string();
}

struct EntryFile {
    fsys::path relative;  // below the applications folder
    fsys::path file;
};

// What one rebuild has looked at so far, across every entry folder.
struct Walk {
    std::size_t names = 0;                                // names looked at, entries and folders alike
    std::set<std::pair<uint64_t, uint64_t>> identities;  // (device, inode) of every folder listed
    // Every folder listed or looked for, in order, with its modification
    // time as it was listed (modifiedNanoseconds).
    std::vector<std::pair<fsys::path, int64_t>> foldersRead;
};

// The .desktop files below `folder`, in name order, sub-folders to
// maxFolderDepth (links to folders are not followed: no loops). A folder
// already listed under another name is not listed again, and the walk
// stops at maxEntries names in all.
void collectEntries(const fsys::path& folder, const fsys::path& relative, int depth, std::vector<EntryFile>& entries,
                    Walk& walk) {
    const fsys::path here = folder / relative;
    const auto state = fs::fileState(here);
    walk.foldersRead.emplace_back(here, modifiedNanoseconds(state));
    if (!state || !walk.identities.emplace(state->identity.device, state->identity.inode).second) return;
    for (const auto& name : listing::sortedNames(here)) {
        if (walk.names >= DesktopAppIndex::maxEntries) return;
        ++walk.names;
        if (name.starts_with('.')) continue;
        const fsys::path file = here / name;
        std::error_code error;
        const auto status = fsys::symlink_status(file, error);
        if (error) continue;
        if (fsys::is_directory(status)) {
            if (depth < DesktopAppIndex::maxFolderDepth) collectEntries(folder, relative / name, depth + 1, entries, walk);
            continue;
        }
        if (name.ends_with(".desktop")) entries.push_back(EntryFile{relative / name, file});
    }
}

// The command a Flatpak app runs by default, from its deployment's metadata.
std::optional<std::string> flatpakCommand(const fsys::path& appFolder, ReadBudget& budget) {
    const auto text = budget.read(appFolder / "current" / "active" / "metadata", DesktopEntry::maxFileBytes);
    if (!text) return std::nullopt;
    const auto metadata = DesktopEntry::parse(*text, "Application");
    if (!metadata) return std::nullopt;
    return metadata->string("command", "Application");
}

// Fills the program, Flatpak or snap fields of `app` from its entry.
void resolveProgram(DesktopApp& app, const DesktopEntry& entry, const std::optional<fsys::path>& tryExec,
                    const Folders& folders, ReadBudget& budget) {
    DesktopAppIndex::LaunchTarget target;
    if (const auto arguments = entry.exec()) target = DesktopAppIndex::launchTarget(*arguments);
    app.launchArguments = target.arguments;
    if (target.snapName) {
        app.snapName = target.snapName;
        app.appFolder = "/snap/" + *target.snapName + "/";  // where snapd mounts the snap
        return;
    }
    if (target.flatpakID) {
        app.flatpakID = target.flatpakID;
        for (const auto& installation : {folders.userFlatpak(), folders.systemFlatpak()}) {
            const fsys::path deployment = installation / "app" / *target.flatpakID;
            std::error_code error;
            if (!fsys::is_directory(deployment, error)) continue;
            app.appFolder = (realProgram(deployment).value_or(deployment.string())) + "/";
            auto command = target.flatpakCommand ? target.flatpakCommand : flatpakCommand(deployment, budget);
            if (command && !command->empty()) {
                app.sandboxExecutable = command->starts_with('/') ? *command : std::string(flatpakSandboxBin) + *command;
            }
            break;
        }
        return;
    }
    if (target.program) {
        app.program = target.program;
        if (const auto found = desktop_entry::findProgram(*target.program, folders.programSearchPath)) {
            app.executable = realProgram(*found);
        }
    }
    if (!app.executable && tryExec) app.executable = realProgram(*tryExec);
    // A program that is a shell or an interpreter once links are resolved
    // (python3 is python3.11; a launcher may link to bash) claims nothing.
    if (app.executable && isInterpreter(baseName(*app.executable))) app.executable.reset();
}

}  // namespace

DesktopAppIndex DesktopAppIndex::scan(const Folders& folders) {
    DesktopAppIndex index;
    std::unordered_set<std::string> claimed;  // ids decided by a more important folder
    Walk walk;
    ReadBudget budget(maxEntries, maxEntryBytes);
    for (const auto& folder : folders.applicationEntryFolders()) {
        std::vector<EntryFile> entries;
        collectEntries(folder, {}, 1, entries, walk);
        for (const auto& [relative, file] : entries) {
            const auto id = desktop_entry::desktopFileID(relative);
            if (!id || claimed.contains(*id)) continue;
            if (budget.exhausted()) break;
            // A malformed entry is passed over as if it were not there.
            const auto text = budget.read(file, DesktopEntry::maxFileBytes);
            if (!text) continue;
            const auto entry = DesktopEntry::parse(*text);
            if (!entry) continue;
            if (entry->hidden()) {
                claimed.insert(*id);
                continue;
            }
            std::optional<fsys::path> tryExec;
            if (const auto program = entry->string("TryExec")) {
                tryExec = desktop_entry::findProgram(*program, folders.programSearchPath);
                if (!tryExec) continue;  // its program is not installed: the entry is ignored
            }
            claimed.insert(*id);
            const auto name = entry->localeString("Name", "");
            if (entry->type() != "Application" || !name || name->empty()) continue;
            if (entry->string("Exec") && !entry->exec()) continue;  // an Exec line that breaks the rules

            DesktopApp app;
            app.desktopID = *id;
            app.entryPath = file.string();
            app.name = *name;
            if (auto chinese = entry->localeString("Name", "zh_CN"); chinese && !chinese->empty() && *chinese != *name) {
                app.chineseName = std::move(chinese);
            }
            if (auto icon = entry->string("Icon"); icon && !icon->empty()) app.icon = std::move(icon);
            app.noDisplay = entry->noDisplay();
            app.otherDesktop = !entry->showsIn(folders.currentDesktops);
            resolveProgram(app, *entry, tryExec, folders, budget);
            index.add(std::move(app));
        }
    }
    // Stamped as they were listed: a change made while the entries were
    // read shows at the next check.
    for (auto& [read, modified] : walk.foldersRead) index.stamps_.push_back(FolderStamp{std::move(read), modified});
    return index;
}

void DesktopAppIndex::add(DesktopApp app) {
    const std::size_t at = apps_.size();
    apps_.push_back(std::move(app));
    const DesktopApp& added = apps_.back();
    byID_.emplace(added.desktopID, at);
    if (added.noDisplay) return;
    // Several entries may start one program (an office suite's parts, one
    // app's entries for two desktops): DesktopApp::speaksBefore chooses.
    const auto claim = [&](std::unordered_map<std::string, std::size_t>& table, const std::string& key) {
        const auto [it, inserted] = table.emplace(key, at);
        if (inserted || it->second == ambiguous) return;
        if (added.speaksBefore(apps_[it->second])) it->second = at;
    };
    if (added.executable) claim(byExecutable_, *added.executable);
    if (added.sandboxExecutable) {
        // Every Flatpak sees its own /app: the same path in two apps names neither.
        const auto [it, inserted] = byExecutable_.emplace(*added.sandboxExecutable, at);
        if (!inserted && it->second != ambiguous && apps_[it->second].flatpakID != added.flatpakID) {
            it->second = ambiguous;
        } else if (!inserted && it->second != ambiguous) {
            claim(byExecutable_, *added.sandboxExecutable);
        }
    }
    if (added.appFolder) {
        for (auto& [folder, index] : byFolder_) {
            if (folder != *added.appFolder) continue;
            if (added.speaksBefore(apps_[index])) index = at;
            return;
        }
        byFolder_.emplace_back(*added.appFolder, at);
    }
}

const DesktopApp* DesktopAppIndex::app(std::string_view desktopID) const {
    const auto it = byID_.find(std::string(desktopID));
    return it == byID_.end() ? nullptr : &apps_[it->second];
}

std::optional<DesktopAppIndex::Match> DesktopAppIndex::appForExecutable(std::string_view executable) const {
    if (executable.empty()) return std::nullopt;
    if (const auto it = byExecutable_.find(std::string(executable)); it != byExecutable_.end()) {
        if (it->second == ambiguous) return std::nullopt;
        return Match{&apps_[it->second], MatchKind::program};
    }
    for (const auto& [folder, index] : byFolder_) {
        if (executable.starts_with(folder)) return Match{&apps_[index], MatchKind::folder};
    }
    return std::nullopt;
}

bool DesktopAppIndex::isCurrent() const {
    for (const auto& stamp : stamps_) {
        if (modifiedNanoseconds(fs::fileState(stamp.folder)) != stamp.modified) return false;
    }
    return true;
}

DesktopAppIndex::LaunchTarget DesktopAppIndex::launchTarget(std::vector<std::string> arguments) {
    for (int hop = 0; hop <= maxLauncherHops && !arguments.empty(); ++hop) {
        const std::string program = arguments.front();
        const std::string_view base = baseName(program);
        LaunchTarget target;
        if (program.starts_with(snapLaunchers) && program.size() > snapLaunchers.size()) {
            target.program = program;
            target.snapName = snapOf(base);
            target.arguments = countOf(arguments.size() - 1);
            return target;
        }
        if (base == "pkexec" && arguments.size() >= 2 && !arguments[1].starts_with('-')) {
            arguments.erase(arguments.begin());
            continue;
        }
        if (base == "env") {
            // env [-i] [-u NAME] [NAME=VALUE]... program ...
            std::size_t i = 1;
            while (i < arguments.size()) {
                const std::string& word = arguments[i];
                if (word == "-u" || word == "--unset" || word == "-C" || word == "--chdir") {
                    i += 2;
                } else if (word.starts_with('-') || word.find('=') != std::string::npos) {
                    ++i;
                } else {
                    break;
                }
            }
            arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i, arguments.size())));
            continue;
        }
        if ((base == "flatpak" || base == "snap") && arguments.size() >= 3 && arguments[1] == "run") {
            std::size_t i = 2;
            std::optional<std::string> command;
            for (; i < arguments.size() && arguments[i].starts_with('-'); ++i) {
                if (arguments[i].starts_with("--command=")) command = arguments[i].substr(10);
            }
            if (i == arguments.size()) return {};
            const std::string& name = arguments[i];
            int rest = 0;
            for (std::size_t j = i + 1; j < arguments.size(); ++j) {
                // Flatpak's file-forwarding markers carry no meaning of the app's own.
                if (!arguments[j].starts_with("@@")) ++rest;
            }
            target.arguments = rest;
            if (base == "snap") {
                target.snapName = snapOf(name);
            } else {
                target.flatpakID = name.substr(0, name.find('/'));  // a ref: id/arch/branch
                target.flatpakCommand = std::move(command);
            }
            return target;
        }
        if (std::find(shells.begin(), shells.end(), base) != shells.end() && arguments.size() >= 3 &&
            arguments[1] == "-c") {
            auto inner = desktop_entry::splitExec(arguments[2]);
            if (!inner) return {};
            if (!inner->empty() && inner->front() == "exec") inner->erase(inner->begin());
            arguments = std::move(*inner);
            continue;
        }
        if (isInterpreter(base)) return {};
        target.program = program;
        target.arguments = countOf(arguments.size() - 1);
        return target;
    }
    return {};
}

}  // namespace quarn
