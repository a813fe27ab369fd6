// The user's D-Bus session bus, found the way libdbus finds it:
// $DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in $XDG_RUNTIME_DIR.
// Where neither names one (a login through `su -`, a plain X server),
// libdbus would start a private bus of its own (dbus-launch and a
// dbus-daemon) on the first use of the session bus, and that bus outlives
// the program, one more at every start. The app connects to none instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn::session_bus {

// The address that names no bus: a connection to it fails at once, and
// nothing is started in its place.
inline constexpr const char* noBusAddress = "disabled:";

// Whether a session bus can be found without starting one: `address` (the
// value of DBUS_SESSION_BUS_ADDRESS) is set and not empty, or `runtimeDir`
// (XDG_RUNTIME_DIR) holds a socket "bus" owned by user `uid`.
bool findable(const std::optional<std::string>& address, const std::optional<std::string>& runtimeDir,
              uint32_t uid);

// For this process: when no session bus can be found, sets
// DBUS_SESSION_BUS_ADDRESS to noBusAddress, so that nothing in the process
// (notifications, the status item, the platform theme) starts a bus. The
// programs it starts get the variable as it was (ChildEnvironment.h).
// Returns whether a bus can be found. Call it before anything uses D-Bus.
bool keepFromStartingOne();

}  // namespace quarn::session_bus
