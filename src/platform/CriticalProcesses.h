// The platform's own processes whose loss ends the user's session or the
// machine: init, the display server and compositor, the login manager and
// the message bus. Process control never acts on them.
#pragma once

#include <span>
#include <string_view>

namespace quarn::critical_processes {

// Names as a process sample carries them: the executable's file name, and
// also the kernel's short name where that is cut short.
std::span<const std::string_view> names();

// The display servers and compositors among them: the processes that draw
// every window, whose CPU the input and heat pages show.
std::span<const std::string_view> compositors();

}  // namespace quarn::critical_processes
