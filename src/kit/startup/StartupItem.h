// One item the startup scanner found, with its state and its owner: a
// launchd property list, or on Linux an XDG autostart entry or a service of
// the user's systemd manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/model/ProcKey.h"
#include "kit/startup/StartupScope.h"

namespace quarn {

// What kind of item it is, and so what reads and changes it.
enum class StartupSource {
    launchd,    // a launchd property list, changed with launchctl
    autostart,  // an XDG autostart entry (.desktop), changed with a Hidden override in the user's folder
    userUnit,   // a systemd user unit (.service), changed with systemctl --user
};

struct StartupItem {
    std::string label;                      // the "Label" text, else the file name (".plist" included)
    std::string path;                       // absolute path of the property list; also the identity
    StartupScope scope = StartupScope::userAgent;  // the folder it was found in
    std::string program;                    // first of "ProgramArguments", else "Program", else empty
    bool runAtLoad = false;                 // "RunAtLoad" is true
    bool keepAlive = false;                 // "KeepAlive" is true or a dictionary of conditions
    bool disabled = false;                  // disabled in launchd for this user, or "Disabled" true in the file
    std::string owner;                      // display name of the owner ("macOS", "Homebrew", an app ...)
    std::optional<std::string> ownerPath;   // the owner's location: app bundle, fixed app path or program
    std::optional<int32_t> runningPID;      // PID that launchctl lists for the label; absent when not running
    StartupSource source = StartupSource::launchd;
    // Autostart entries and user units only: whether starting at login can
    // be switched here (every autostart entry meant for this desktop,
    // through an override in the user's folder; units that are enabled or
    // disabled, not static, masked, indirect, linked or enabled only until
    // reboot). Launchd items follow their scope instead.
    bool hasLoginSwitch = false;
    // A user unit without a login switch of its own (static): another unit,
    // a socket, a timer or D-Bus starts it when needed, never the login.
    bool onDemand = false;
    // User units only: systemd's state of the unit file ("enabled",
    // "disabled", "static", "indirect", "linked", "enabled-runtime", ...),
    // which tells what starts it; empty for the other items.
    std::string unitFileState;
    // Autostart entries only: OnlyShowIn or NotShowIn keeps it to desktops
    // other than this session's, so it does not start here (it counts as
    // disabled) and cannot be switched on here.
    bool otherDesktop = false;

    const std::string& id() const { return path; }
    // The program's file name, else the label.
    std::string name() const;
    bool isRunning() const { return runningPID.has_value(); }
    // Whether it can be disabled or enabled here: launchd items only when
    // they are user agents, the others when they have a login switch.
    bool canManage() const;
    // False for macOS's own items and anything living in the system's
    // folders (on Linux, the folders the distribution's packages fill).
    bool isThirdParty() const;
    // Its scope's title, localised: the launchd titles for property lists,
    // "User autostart"/"Global autostart" for autostart entries and
    // "User service"/"Global service"/"System service" for user units.
    std::string scopeTitle() const;

    friend bool operator==(const StartupItem&, const StartupItem&) = default;
};

namespace startup_item {
// The last component of a path, trailing slashes ignored ("/a/b/" -> "b", "/" -> "/").
std::string lastPathComponent(std::string_view path);
// A path in the operating system's own folders: "/System/", "/usr/libexec/", "/usr/sbin/".
bool isSystemPath(std::string_view path);
// A path in the folders a Linux distribution's packages fill: below /usr
// (but not /usr/local), /bin, /sbin, /lib and its 32/64-bit siblings.
bool isDistributionPath(std::string_view path);
}  // namespace startup_item

}  // namespace quarn

template <>
struct std::hash<quarn::StartupItem> {
    std::size_t operator()(const quarn::StartupItem& item) const noexcept {
        const std::hash<std::string> text;
        std::size_t seed = text(item.label);
        quarn::hashCombine(seed, text(item.path));
        quarn::hashCombine(seed, static_cast<std::size_t>(item.scope));
        quarn::hashCombine(seed, text(item.program));
        quarn::hashCombine(seed, (item.runAtLoad ? 1u : 0u) | (item.keepAlive ? 2u : 0u) | (item.disabled ? 4u : 0u));
        quarn::hashCombine(seed, text(item.owner));
        quarn::hashCombine(seed, item.ownerPath ? text(*item.ownerPath) : 0x5bd1e995u);
        quarn::hashCombine(seed, item.runningPID ? std::hash<int32_t>{}(*item.runningPID) : 0x27d4eb2du);
        quarn::hashCombine(seed, static_cast<std::size_t>(item.source) * 4 + (item.hasLoginSwitch ? 1u : 0u) +
                                     (item.onDemand ? 2u : 0u));
        quarn::hashCombine(seed, text(item.unitFileState) + (item.otherDesktop ? 1u : 0u));
        return seed;
    }
};
