#include "platform/CriticalProcesses.h"

namespace quarn::critical_processes {
namespace {

// A sample's name is the executable's file name when the path can be read
// and the kernel's short name (comm, at most 15 bytes) otherwise, so a
// longer name is listed in both forms.
constexpr std::string_view linuxNames[] = {
    // init and the kernel's thread parent
    "systemd", "init", "kthreadd",
    // login and session management
    "systemd-logind", "gdm", "gdm3", "gdm-session-worker", "gdm-session-wor", "sddm", "sddm-helper", "lightdm",
    "gnome-session-binary", "gnome-session-b",
    // display servers and compositors
    "Xorg", "X", "Xwayland", "gnome-shell", "kwin_wayland", "kwin_x11", "mutter", "weston", "sway", "Hyprland",
    "labwc", "wayfire", "cinnamon", "xfwm4",
    // message bus
    "dbus-daemon", "dbus-broker", "dbus-broker-launch", "dbus-broker-lau",
};

}  // namespace

std::span<const std::string_view> names() { return linuxNames; }

}  // namespace quarn::critical_processes
