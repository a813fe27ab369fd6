#include "platform/CriticalProcesses.h"

#include <array>

namespace quarn::critical_processes {
namespace {

// A sample's name is the executable's file name when the path can be read
// and the kernel's short name (comm, at most 15 bytes) otherwise, so a
// longer name is listed in both forms.
constexpr std::string_view linuxCompositors[] = {
    "Xorg", "X", "Xwayland", "gnome-shell", "kwin_wayland", "kwin_x11", "mutter", "weston", "sway", "Hyprland",
    "labwc", "wayfire", "cinnamon", "xfwm4",
    // X servers that draw into memory, a remote viewer or a window: the
    // display of every program on them ends with them.
    "Xvfb", "Xvnc", "Xtigervnc", "Xephyr",
};

constexpr std::string_view linuxSessionKeepers[] = {
    // init and the kernel's thread parent
    "systemd", "init", "kthreadd",
    // login and session management
    "systemd-logind", "gdm", "gdm3", "gdm-session-worker", "gdm-session-wor", "sddm", "sddm-helper", "lightdm",
    "gnome-session-binary", "gnome-session-b",
    // message bus
    "dbus-daemon", "dbus-broker", "dbus-broker-launch", "dbus-broker-lau",
};

constexpr auto linuxNames = [] {
    std::array<std::string_view, std::size(linuxSessionKeepers) + std::size(linuxCompositors)> all{};
    std::size_t next = 0;
    for (std::string_view name : linuxSessionKeepers) all[next++] = name;
    for (std::string_view name : linuxCompositors) all[next++] = name;
    return all;
}();

}  // namespace

std::span<const std::string_view> names() { return linuxNames; }

std::span<const std::string_view> compositors() { return linuxCompositors; }

}  // namespace quarn::critical_processes
