#include "kit/disk/DesktopAppFiles.h"

#include <filesystem>
#include <iterator>
#include <tuple>
#include <unordered_map>

#include "kit/snapshot/DpkgDatabase.h"
#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"

namespace quarn {
namespace {

// The top folders that a merged /usr also reaches from the root (/bin is
// /usr/bin): the package database lists each file under the name its
// package shipped it with.
constexpr std::string_view mergedFolders[] = {"bin/", "sbin/", "lib/", "lib32/", "lib64/", "libx32/"};

// Which entries are one app on disk: those that start one snap, one Flatpak
// or one program. An entry with none of these is an app of its own.
std::string groupKey(const DesktopApp& app, size_t position) {
    if (app.snapName) return "snap:" + *app.snapName;
    if (app.flatpakID) return "flatpak:" + *app.flatpakID;
    if (app.executable) return "program:" + *app.executable;
    return "entry:" + std::to_string(position);
}

// The paths to ask the package database about, most telling first: the
// program as resolved, the program as the entry names it on the search
// path, then the entry file.
std::vector<std::string> ownerQuestions(const Folders& folders, const DesktopApp& app) {
    std::vector<std::string> paths;
    const auto add = [&paths](const std::string& path) {
        for (auto& name : DesktopAppFiles::listedNames(path)) paths.push_back(std::move(name));
    };
    if (app.executable) add(*app.executable);
    if (app.program) {
        if (const auto found = desktop_entry::findProgram(*app.program, folders.programSearchPath)) add(found->string());
    }
    paths.push_back(app.entryPath);
    return paths;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    return path;
}

// A program that is a script: its first line names the interpreter.
bool isScript(const std::string& program) { return fs::readRegularFileStart(program, 2) == "#!"; }

// How well an app speaks for the files it shares with others, best lowest:
// a real program before a script (XTerm before the UXTerm wrapper), a
// program named like the package before one that is not, any program
// before none.
std::tuple<bool, bool, bool> sharedFilesRank(const DesktopAppFiles::App& app) {
    const auto& program = app.desktop.executable;
    if (!program) return {true, true, true};
    const bool namedLikePackage = app.package && std::filesystem::path(*program).filename() == *app.package;
    return {false, isScript(*program), !namedLikePackage};
}

// Sets `countedBy` of every app whose files another app of the list counts.
void chooseWhoCountsSharedFiles(std::vector<DesktopAppFiles::App>& apps) {
    std::unordered_map<std::string, std::vector<size_t>> byClaim;
    for (size_t index = 0; index < apps.size(); ++index) byClaim[apps[index].claim].push_back(index);
    for (const auto& [claim, sharing] : byClaim) {
        if (sharing.size() < 2) continue;
        // Each app is ranked once: a rank may read the program's first bytes.
        size_t best = sharing.front();
        auto bestRank = sharedFilesRank(apps[best]);
        for (auto other = std::next(sharing.begin()); other != sharing.end(); ++other) {
            const size_t index = *other;
            const auto rank = sharedFilesRank(apps[index]);
            if (rank < bestRank) {
                best = index;
                bestRank = rank;
            }
        }
        for (const size_t index : sharing) {
            if (index != best) apps[index].countedBy = best;
        }
    }
}

}  // namespace

std::vector<std::string> DesktopAppFiles::listedNames(std::string_view path) {
    std::vector<std::string> names{std::string(path)};
    for (const auto folder : mergedFolders) {
        if (path.starts_with("/usr/") && path.substr(5).starts_with(folder)) {
            names.emplace_back(path.substr(4));
            break;
        }
        if (path.substr(1).starts_with(folder) && path.starts_with('/')) {
            names.push_back("/usr" + std::string(path));
            break;
        }
    }
    return names;
}

std::vector<DesktopAppFiles::App> DesktopAppFiles::resolve(const Folders& folders,
                                                           const std::vector<DesktopApp>& entries) {
    // Group the shown entries; the first of a group holds its place until an
    // entry that speaks before it (DesktopApp::speaksBefore) takes it.
    std::vector<App> apps;
    std::unordered_map<std::string, size_t> groups;
    for (size_t position = 0; position < entries.size(); ++position) {
        const DesktopApp& entry = entries[position];
        if (entry.noDisplay) continue;
        const auto [it, added] = groups.emplace(groupKey(entry, position), apps.size());
        if (added) {
            apps.push_back(App{entry, {}, Source::program, {}, std::nullopt, {}, std::nullopt});
            continue;
        }
        App& app = apps[it->second];
        if (entry.speaksBefore(app.desktop)) {
            app.otherIDs.push_back(app.desktop.desktopID);
            app.desktop = entry;
        } else {
            app.otherIDs.push_back(entry.desktopID);
        }
    }

    // One pass over the package database for every program and entry.
    std::vector<std::vector<std::string>> questions(apps.size());
    std::vector<std::string> allQuestions;
    for (size_t index = 0; index < apps.size(); ++index) {
        const DesktopApp& desktop = apps[index].desktop;
        if (desktop.snapName || desktop.flatpakID) continue;
        questions[index] = ownerQuestions(folders, desktop);
        allQuestions.insert(allQuestions.end(), questions[index].begin(), questions[index].end());
    }
    const auto owners = DpkgDatabase(folders).owners(allQuestions);

    for (size_t index = 0; index < apps.size(); ++index) {
        App& app = apps[index];
        const DesktopApp& desktop = app.desktop;
        if (desktop.snapName) {
            app.source = Source::snap;
            app.path = (folders.snaps() / *desktop.snapName).string();
        } else if (desktop.flatpakID && desktop.appFolder) {
            app.source = Source::flatpak;
            app.path = withoutTrailingSlash(*desktop.appFolder);
        } else {
            for (const auto& question : questions[index]) {
                if (const auto owner = owners.find(question); owner != owners.end()) {
                    app.package = owner->second;
                    break;
                }
            }
            app.path = desktop.executable.value_or(desktop.entryPath);
            app.source = app.package ? Source::package : desktop.executable ? Source::program : Source::entry;
        }
        app.claim = app.package ? "package:" + *app.package : app.path;
    }
    chooseWhoCountsSharedFiles(apps);
    return apps;
}

}  // namespace quarn
