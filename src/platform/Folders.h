// The folders Quarn reads and writes, as one value so tests can point every
// root at a temporary tree. Code above the platform layer never asks the
// environment for a folder; it asks Folders. The desktops the session names
// ride along: they choose among the desktop entries found in those folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

struct Folders {
    std::filesystem::path home;                // the user's home folder
    std::filesystem::path applicationSupport;  // per-user data folder ($XDG_DATA_HOME on Linux)
    std::filesystem::path config;              // per-user settings folder ($XDG_CONFIG_HOME on Linux)
    std::filesystem::path cache;               // per-user cache folder ($XDG_CACHE_HOME, else ~/.cache)
    std::filesystem::path state;               // per-user state folder: logs, history ($XDG_STATE_HOME, else ~/.local/state)
    std::filesystem::path root = "/";          // root of the fixed system folders (/Applications, /Library, /System)
    // The system's settings folders, most important first ($XDG_CONFIG_DIRS
    // on Linux, else /etc/xdg).
    std::vector<std::filesystem::path> configDirs{"/etc/xdg"};
    std::vector<std::filesystem::path> dataDirs;           // $XDG_DATA_DIRS, most important first
    std::vector<std::filesystem::path> programSearchPath;  // $PATH: where programs named without a folder are found
    // $XDG_CURRENT_DESKTOP split at ":" ("X-Cinnamon", "GNOME"); empty
    // where no desktop is named.
    std::vector<std::string> currentDesktops;

    // ~/Library/LaunchAgents
    std::filesystem::path userLaunchAgents() const { return home / "Library" / "LaunchAgents"; }
    // /Library/LaunchAgents and /Library/LaunchDaemons
    std::filesystem::path libraryLaunchAgents() const { return root / "Library" / "LaunchAgents"; }
    std::filesystem::path libraryLaunchDaemons() const { return root / "Library" / "LaunchDaemons"; }
    // /System/Library/LaunchAgents and /System/Library/LaunchDaemons
    std::filesystem::path systemLaunchAgents() const { return root / "System" / "Library" / "LaunchAgents"; }
    std::filesystem::path systemLaunchDaemons() const { return root / "System" / "Library" / "LaunchDaemons"; }
    // /Applications, /System/Applications, ~/Applications
    std::filesystem::path applications() const { return root / "Applications"; }
    std::filesystem::path systemApplications() const { return root / "System" / "Applications"; }
    std::filesystem::path userApplications() const { return home / "Applications"; }
    // ~/Library
    std::filesystem::path userLibrary() const { return home / "Library"; }
    // The user's systemd units ($XDG_CONFIG_HOME/systemd/user) and XDG
    // autostart entries ($XDG_CONFIG_HOME/autostart).
    std::filesystem::path userSystemdUnits() const { return config / "systemd" / "user"; }
    std::filesystem::path userAutostart() const { return config / "autostart"; }

    // The folders of desktop entries of installed apps, most important
    // first: $XDG_DATA_HOME/applications, each of $XDG_DATA_DIRS, then the
    // Flatpak (user, then system) and snap exports when $XDG_DATA_DIRS
    // does not name them already. Each folder once.
    std::vector<std::filesystem::path> applicationEntryFolders() const;
    // Flatpak installations: the user's (~/.local/share/flatpak) and the system's.
    std::filesystem::path userFlatpak() const { return applicationSupport / "flatpak"; }
    std::filesystem::path systemFlatpak() const { return root / "var" / "lib" / "flatpak"; }
    // Where snaps are mounted, one folder per snap.
    std::filesystem::path snaps() const { return root / "snap"; }
    // The apps' own data beside the XDG folders: a Flatpak app's sandboxed
    // home (~/.var/app/<app id>) and a snap's (~/snap/<snap name>).
    std::filesystem::path flatpakAppData() const { return home / ".var" / "app"; }
    std::filesystem::path snapUserData() const { return home / "snap"; }
    // The Debian package database (status file and the per-package file lists in info/).
    std::filesystem::path dpkgDatabase() const { return root / "var" / "lib" / "dpkg"; }

    // The folders of this process's user, read from the environment.
    static Folders fromEnvironment();
    // A complete set of folders below `base` (home = base/home, root = base/root), for tests.
    static Folders under(const std::filesystem::path& base);

    // The folders the process uses when a caller passes none. Starts as
    // fromEnvironment(); tests replace it with folders under a temporary tree.
    static Folders current();
    static void setCurrent(Folders folders);
};

}  // namespace quarn
