// XDG autostart entries: the programs a Linux desktop session starts at
// login. They are read from the user's autostart folder and from the
// system's (each $XDG_CONFIG_DIRS/autostart); an entry of the user's folder
// replaces the system's entry of the same file name. Switching one off or
// on writes or removes an entry in the user's folder only: the system's
// files are never touched, and no entry is ever run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/startup/StartupItem.h"
#include "platform/DesktopSession.h"
#include "platform/Folders.h"
#include "platform/ProcessSource.h"

namespace quarn {

class AutostartEntries {
public:
    // What one scan looks at, so folders that any program can fill cost a
    // bounded time and memory: at most this many entry names (a desktop
    // starts a few dozen programs at login) and this many bytes of entries
    // read (real entries are a few KiB each).
    static constexpr std::size_t maxEntries = 1000;
    static constexpr uint64_t maxEntryBytes = 16ull * 1024 * 1024;

    struct Context {
        const Folders& folders;
        const DesktopSession& session;  // the desktops it names and its program search path
        const ProcessSource& processes;
        uint32_t userID = 0;            // an entry runs when a process of this user runs its program
        std::string locale;             // the locale whose Name is the owner's name ("zh_CN"); empty: the plain Name
    };

    // The entry in effect for every file name, user's folder first, then the
    // system's folders in order; with its state and, when it runs, the PID
    // of its process. Unreadable or malformed files, entries that are not
    // applications or have no command, and entries whose TryExec program is
    // not installed are left out; a malformed file in the user's folder
    // leaves out its name altogether, since what it overrides is unknown.
    // Past maxEntries names (in folder order) or maxEntryBytes read, the
    // rest is left out too.
    static std::vector<StartupItem> scan(const Context& context);
    // The entry in effect for one file name, read afresh (not running: no
    // processes are read). Absent when none is.
    static std::optional<StartupItem> read(std::string_view id, const Context& context);

    // Makes the entry `id` start at login or not. Disabling sets Hidden=true
    // in the user's entry, or writes one: the system's entry with
    // Hidden=true. Enabling removes Hidden (and a GNOME "enabled=false") from
    // the user's entry, and removes the user's entry altogether when it only
    // switched off a system entry that starts by itself; a system entry
    // shipped disabled gets a user entry without the switch. Every file is
    // written under a temporary name and renamed. Returns what went wrong,
    // localised; absent when it is done. The caller checks the outcome by
    // reading the entry again.
    static std::optional<std::string> setEnabled(std::string_view id, bool enabled, const Context& context);

    // A file name an autostart entry can have: ends in ".desktop", no "/",
    // no control character, not hidden (".").
    static bool isEntryName(std::string_view id);

    // Whether a process runs an entry's whole command: its executable is
    // the program (or, for a script, its second argument is), and its
    // arguments after the program are exactly the entry's. A command
    // without arguments ties no process by itself (any shell or sleep runs
    // one); the session's own marks must tie it then. `canonicalProgram`
    // is the program with links resolved.
    static bool runsCommand(const std::optional<std::string>& executable, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& command, const std::string& canonicalProgram);
    // The marks a desktop session leaves on what it started from the entry
    // `id`: the entry's file in GIO_LAUNCHED_DESKTOP_FILE (an autostart
    // folder's), or systemd's unit for it (generatedUnitName) as the user
    // service the process runs in.
    static bool carriesMark(const std::optional<std::string>& launchedDesktopFile,
                            const std::optional<UnitPlacement>& unit, std::string_view id);
    // The user service systemd's autostart generator makes of the entry
    // `id`: "app-" + the name without ".desktop", escaped as systemd
    // escapes unit names, + "@autostart.service".
    static std::string generatedUnitName(std::string_view id);
};

}  // namespace quarn
