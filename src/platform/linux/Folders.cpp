/*
 * Works out the user's and system's folders from HOME, the password database and XDG variables
 * with standard fallbacks, or lays them all out below one base folder. One process-wide set is
 * built from the environment on the first current() call unless setCurrent() stored one first;
 * both take the same mutex and callers always get a copy. applicationEntryFolders derives the list
 * of folders to search for desktop entries from a set.
 */
#include "platform/Folders.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

#include "platform/DesktopEntry.h"

namespace quarn {
namespace {

std::filesystem::path homeFromEnvironment() {
    // HOME counts only when absolute; an empty or relative value is passed over.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    // No usable HOME: the password database knows the user's home.
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    // Last resort when neither HOME nor the password database gives a home.
    return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    return fallback;
}

// A colon-separated list of folders; only absolute entries count, and an
// unset or empty variable gives `fallback`.
std::vector<std::filesystem::path> folderList(const char* variable, std::vector<std::filesystem::path> fallback) {
    const char* value = std::getenv(variable);
    // Only unset gives the fallback here; a set but empty value yields no pieces and reaches the
    // fallback below.
    if (value == nullptr) return fallback;
    std::vector<std::filesystem::path> folders;
    std::string_view rest = value;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view piece = rest.substr(0, colon);
        // For "/opt/share::share:/usr/share" this keeps /opt/share and /usr/share; the empty piece
        // and the relative "share" are dropped.
        if (piece.starts_with('/')) folders.emplace_back(piece);
        // The last piece has no colon after it.
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return folders.empty() ? fallback : folders;
}

std::mutex currentMutex;
// Never destroyed: a thread may still log (which asks for the folders)
// while the process ends and static objects go away.
std::optional<Folders>& currentFolders() {
    static auto* const folders = new std::optional<Folders>();
    return *folders;
}

}  // namespace

Folders Folders::fromEnvironment() {
    Folders folders;
    folders.home = homeFromEnvironment();
    // applicationSupport is the XDG data home.
    folders.applicationSupport = xdgFolder("XDG_DATA_HOME", folders.home / ".local" / "share");
    folders.config = xdgFolder("XDG_CONFIG_HOME", folders.home / ".config");
    folders.cache = xdgFolder("XDG_CACHE_HOME", folders.home / ".cache");
    folders.state = xdgFolder("XDG_STATE_HOME", folders.home / ".local" / "state");
    folders.root = "/";
    folders.configDirs = folderList("XDG_CONFIG_DIRS", {"/etc/xdg"});
    folders.dataDirs = folderList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
    folders.programSearchPath = folderList("PATH", {"/usr/local/bin", "/usr/bin", "/bin"});
    // Unset leaves currentDesktops empty.
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        folders.currentDesktops = desktop_entry::splitDesktops(desktops);
    }
    return folders;
}

Folders Folders::under(const std::filesystem::path& base) {
    // Reads no environment: home lies below base/home and system folders below base/root.
    Folders folders;
    folders.home = base / "home";
    folders.applicationSupport = folders.home / ".local" / "share";
    folders.config = folders.home / ".config";
    folders.cache = folders.home / ".cache";
    folders.state = folders.home / ".local" / "state";
    folders.root = base / "root";
    folders.configDirs = {folders.root / "etc" / "xdg"};
    folders.dataDirs = {folders.root / "usr" / "local" / "share", folders.root / "usr" / "share"};
    folders.programSearchPath = {folders.root / "usr" / "local" / "bin", folders.root / "usr" / "bin"};
    return folders;
}

std::vector<std::filesystem::path> Folders::applicationEntryFolders() const {
    std::vector<std::filesystem::path> folders;
    const auto add = [&](std::filesystem::path folder) {
        // Normalising lets two spellings of one folder meet: "a/b/.." becomes "a/", and the
        // trailing separator is then cut to "a", so duplicates are found and the first position is
        // kept.
        folder = folder.lexically_normal();
        if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    // Order of search: user data, each system data folder, user and system Flatpak exports, then
    // snap's desktop folder.
    add(applicationSupport / "applications");
    for (const auto& dataDir : dataDirs) add(dataDir / "applications");
    add(userFlatpak() / "exports" / "share" / "applications");
    add(systemFlatpak() / "exports" / "share" / "applications");
    add(root / "var" / "lib" / "snapd" / "desktop" / "applications");
    return folders;
}

Folders Folders::current() {
    std::lock_guard lock(currentMutex);
    auto& folders = currentFolders();
    // A set stored by setCurrent before the first call means the environment is never read.
    if (!folders) folders = fromEnvironment();
    return *folders;
}

void Folders::setCurrent(Folders folders) {
    std::lock_guard lock(currentMutex);
    currentFolders() = std::move(folders);
}

}  // namespace quarn
