#include "platform/DesktopSession.h"

#include <algorithm>
#include <cstdlib>

#include "platform/DesktopEntry.h"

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

}  // namespace quarn
