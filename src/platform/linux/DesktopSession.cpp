#include "platform/DesktopSession.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"

namespace quarn {

DesktopSession DesktopSession::fromEnvironment() {
    DesktopSession session;
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        session.currentDesktops = desktop_entry::splitDesktops(desktops);
    }
    if (const char* path = std::getenv("PATH")) session.searchPath = path;
    return session;
}

std::string DesktopSession::systemCursorPath(std::string_view current, std::string_view home) {
    // libXcursor's default when $XCURSOR_PATH is unset.
    constexpr std::string_view fallback = "~/.local/share/icons:~/.icons:/usr/share/icons:/usr/share/pixmaps";
    const std::string_view path = current.empty() ? fallback : current;
    std::string homeFolder(home);
    while (homeFolder.size() > 1 && homeFolder.back() == '/') homeFolder.pop_back();
    std::string kept;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string_view entry = path.substr(start, end - start);
        start = end + 1;
        if (entry.empty() || entry.front() != '/') continue;  // "~/…" and relative folders
        const bool underHome = !homeFolder.empty() && homeFolder != "/" &&
                               (entry == homeFolder || (entry.substr(0, homeFolder.size()) == homeFolder &&
                                                        entry.size() > homeFolder.size() && entry[homeFolder.size()] == '/'));
        if (underHome) continue;
        if (!kept.empty()) kept += ':';
        kept += entry;
    }
    // Nothing left: the system's folders rather than an empty path a library might read as unset.
    return kept.empty() ? std::string("/usr/share/icons:/usr/share/pixmaps") : kept;
}

void DesktopSession::keepCursorThemesToSystemFolders() {
    const char* current = std::getenv("XCURSOR_PATH");
    const char* home = std::getenv("HOME");
    const std::string path = systemCursorPath(current != nullptr ? current : "", home != nullptr ? home : "");
    ::setenv("XCURSOR_PATH", path.c_str(), 1);
}

DesktopSession::XResources DesktopSession::xResources(const char* serverResources, std::string_view home,
                                                     const char* xenvironment, std::string_view host) {
    const auto read = [](const std::string& file) {
        return fs::readRegularFile(file, maxXResourceBytes).value_or(std::string());
    };
    XResources resources;
    if (serverResources != nullptr) {
        resources.base = serverResources;
    } else if (!home.empty()) {
        resources.base = read(std::string(home) + "/.Xdefaults");
    }
    if (xenvironment != nullptr) {
        resources.user = read(xenvironment);
    } else if (!home.empty()) {
        resources.user = read(std::string(home) + "/.Xdefaults-" + std::string(host));
    }
    return resources;
}

void DesktopSession::keepXResourcesFromWaiting(void* xlibDisplay) {
    if (xlibDisplay == nullptr) return;
    // Xlib as the display's own library already loaded it; never loaded here.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using ManagerString = char* (*)(void*);
    using Initialize = void (*)();
    using StringDatabase = void* (*)(const char*);
    using MergeDatabases = void (*)(void*, void**);
    using SetDatabase = void (*)(void*, void*);
    const auto managerString = reinterpret_cast<ManagerString>(::dlsym(xlib, "XResourceManagerString"));
    const auto initialize = reinterpret_cast<Initialize>(::dlsym(xlib, "XrmInitialize"));
    const auto stringDatabase = reinterpret_cast<StringDatabase>(::dlsym(xlib, "XrmGetStringDatabase"));
    const auto mergeDatabases = reinterpret_cast<MergeDatabases>(::dlsym(xlib, "XrmMergeDatabases"));
    const auto setDatabase = reinterpret_cast<SetDatabase>(::dlsym(xlib, "XrmSetDatabase"));
    if (managerString && initialize && stringDatabase && mergeDatabases && setDatabase) {
        // Xlib's own choice of home folder and host name.
        std::string home;
        if (const char* value = std::getenv("HOME")) {
            home = value;
        } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
            home = entry->pw_dir;
        }
        utsname names{};
        const std::string host = ::uname(&names) == 0 ? names.nodename : "";
        const XResources resources = xResources(managerString(xlibDisplay), home, std::getenv("XENVIRONMENT"), host);
        initialize();
        void* database = stringDatabase(resources.base.c_str());
        if (void* user = stringDatabase(resources.user.c_str())) mergeDatabases(user, &database);
        // Set, the display's database is the one every default is read from.
        if (database != nullptr) setDatabase(xlibDisplay, database);
    }
    ::dlclose(xlib);
}

}  // namespace quarn
