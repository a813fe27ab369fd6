// The installed apps of a Linux desktop, from the desktop entries of the
// XDG application folders (Flatpak and snap exports included): each app's
// name, icon, desktop file id and the program it starts, so attribution can
// tell which app a process belongs to. Entries are read strictly and never
// run. A built index is an immutable value; InstalledAppIndex rebuilds it
// when the folders change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/attribution/DesktopApp.h"
#include "platform/Folders.h"

namespace quarn {

class DesktopAppIndex {
public:
    // applications/<a>/<b>/x.desktop is the deepest entry read.
    static constexpr int maxFolderDepth = 3;
    // What one rebuild looks at across every entry folder, so folders that
    // any program can fill cost a bounded time and memory whatever they
    // hold: at most this many names (entries and sub-folders; a desktop
    // with two desktop environments and their apps installed has a few
    // thousand), and at most this many bytes of entries read (real entries
    // are a few KiB each, translations included, a few MiB in all; the
    // bound is a few hundred milliseconds of reading however the bytes are
    // laid out).
    static constexpr std::size_t maxEntries = 5000;
    static constexpr uint64_t maxEntryBytes = 16ull * 1024 * 1024;
    // Wrappers followed from one Exec line (env, sh -c, ...).
    static constexpr int maxLauncherHops = 4;

    // How a process's executable was matched to an app.
    enum class MatchKind {
        program,  // it is the program the entry starts
        folder,   // it lies in the app's folder (a snap or Flatpak deployment)
    };
    struct Match {
        const DesktopApp* app = nullptr;
        MatchKind kind = MatchKind::program;
    };

    // What an Exec line starts once launchers are looked through.
    struct LaunchTarget {
        std::optional<std::string> program;         // the program as the line names it (a name or an absolute path)
        std::optional<std::string> flatpakID;       // "flatpak run [options] <id>"
        std::optional<std::string> flatpakCommand;  // its --command=<x>
        std::optional<std::string> snapName;        // "/snap/bin/<snap>[.<app>]" or "snap run <snap>[.<app>]"
        int arguments = 0;                          // arguments left after the program
        friend bool operator==(const LaunchTarget&, const LaunchTarget&) = default;
    };

    DesktopAppIndex() = default;

    // Reads every entry folder of `folders` (Folders::applicationEntryFolders),
    // most important first: the first entry of an id decides it (a Hidden
    // one deletes it). Kept: Type=Application entries with a Name whose
    // TryExec, when given, is an installed program. A folder reached again
    // under another name (a link) is read once; past maxEntries names or
    // maxEntryBytes read, the rest is not read.
    static DesktopAppIndex scan(const Folders& folders);

    // Every app, in folder precedence and then id order.
    const std::vector<DesktopApp>& apps() const { return apps_; }
    const DesktopApp* app(std::string_view desktopID) const;
    // The app a process with this executable belongs to: the program an
    // entry starts, else an app folder that holds it. Entries with
    // NoDisplay=true take no part: those are helpers and services, not apps.
    // Where several entries claim one, the one this session's desktop shows
    // (Folders::currentDesktops against OnlyShowIn and NotShowIn; with no
    // desktop named, one without OnlyShowIn) speaks for it; among those,
    // the one that starts it with the fewest arguments, then the first read.
    std::optional<Match> appForExecutable(std::string_view executable) const;

    // False once an entry folder (or a sub-folder read) changed since the scan.
    bool isCurrent() const;

    // The program an Exec line starts: env and its settings, "sh -c" with a
    // simple command, "flatpak run" and snap launchers are looked through.
    static LaunchTarget launchTarget(std::vector<std::string> arguments);

private:
    struct FolderStamp {
        std::filesystem::path folder;
        int64_t modified = -1;  // nanoseconds; -1: missing
    };

    void add(DesktopApp app);

    std::vector<DesktopApp> apps_;
    std::unordered_map<std::string, std::size_t> byID_;
    std::unordered_map<std::string, std::size_t> byExecutable_;                // shown apps only
    std::vector<std::pair<std::string, std::size_t>> byFolder_;                // shown apps only
    std::vector<FolderStamp> stamps_;
};

}  // namespace quarn
