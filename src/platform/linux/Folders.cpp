#include "platform/Folders.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace quarn {
namespace {

std::filesystem::path homeFromEnvironment() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    // No usable HOME: the password database knows the user's home.
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
    return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& fallback) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    return fallback;
}

// $XDG_CONFIG_DIRS: absolute folders separated by ":", the others ignored;
// /etc/xdg when it names none.
std::vector<std::filesystem::path> configDirsFromEnvironment() {
    std::vector<std::filesystem::path> folders;
    if (const char* value = std::getenv("XDG_CONFIG_DIRS")) {
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view folder = rest.substr(0, colon);
            if (folder.starts_with('/')) folders.emplace_back(folder);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    if (folders.empty()) folders.emplace_back("/etc/xdg");
    return folders;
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
    folders.applicationSupport = xdgFolder("XDG_DATA_HOME", folders.home / ".local" / "share");
    folders.config = xdgFolder("XDG_CONFIG_HOME", folders.home / ".config");
    folders.root = "/";
    folders.configDirs = configDirsFromEnvironment();
    return folders;
}

Folders Folders::under(const std::filesystem::path& base) {
    Folders folders;
    folders.home = base / "home";
    folders.applicationSupport = folders.home / ".local" / "share";
    folders.config = folders.home / ".config";
    folders.root = base / "root";
    folders.configDirs = {folders.root / "etc" / "xdg"};
    return folders;
}

Folders Folders::current() {
    std::lock_guard lock(currentMutex);
    auto& folders = currentFolders();
    if (!folders) folders = fromEnvironment();
    return *folders;
}

void Folders::setCurrent(Folders folders) {
    std::lock_guard lock(currentMutex);
    currentFolders() = std::move(folders);
}

}  // namespace quarn
