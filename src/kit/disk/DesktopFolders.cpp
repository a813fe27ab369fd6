#include "kit/disk/DesktopFolders.h"

#include <algorithm>
#include <span>

namespace quarn {
namespace {

// Caches of the desktop and of shared tools, each with a cleanup advice row.
constexpr std::string_view sharedCaches[] = {
    "fontconfig", "mesa_shader_cache", "mesa_shader_cache_db", "npm", "nvidia", "pip", "thumbnails",
};

// The desktop's own folders and files in ~/.cache, ~/.config, ~/.local/share
// and ~/.local/state, lowercased: settings of the session and its toolkits
// (GNOME, KDE), the user's fonts, icons, themes, menus and app entries, the
// keyrings and wallets, the trash, the file-metadata and search stores, the
// sound server, the calendar and contacts store the shell itself reads, the
// Flatpak installation (its apps are measured as apps), and Quarn's own data.
constexpr std::string_view desktopOwn[] = {
    "akonadi", "applications", "autostart", "backgrounds", "baloo", "dbus-1", "dconf", "desktop-directories",
    "evolution", "flatpak", "folks", "fonts", "gnome-session", "gnome-settings-daemon", "gnome-shell", "goa-1.0",
    "gstreamer-1.0", "gtk-2.0", "gtk-3.0", "gtk-4.0", "gvfs-metadata", "ibus", "icons", "kactivitymanagerd",
    "kdeglobals", "kglobalshortcutsrc", "keyrings", "kwalletd", "kwinrc", "menus", "mime", "mimeapps.list",
    "monitors.xml", "pipewire", "pulse", "quarn", "recently-used.xbel", "sounds", "systemd", "themes", "tracker",
    "tracker3", "trash", "user-dirs.conf", "user-dirs.dirs", "user-dirs.locale", "wireplumber",
    "xdg-desktop-portal",
};

// Files the desktop names with a varying ending (a machine id, an
// architecture, a version).
constexpr std::string_view desktopOwnPrefixes[] = {"event-sound-cache.tdb.", "icon-cache.", "ksycoca"};

bool holds(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

DesktopFolders::Kind DesktopFolders::kind(std::string_view name, bool inCacheFolder) {
    if (holds(sharedCaches, name)) return inCacheFolder ? Kind::cache : Kind::folder;
    if (holds(desktopOwn, name)) return Kind::folder;
    for (const auto prefix : desktopOwnPrefixes) {
        if (name.starts_with(prefix)) return Kind::folder;
    }
    return Kind::none;
}

}  // namespace quarn
