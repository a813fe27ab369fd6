// What the desktop session tells the programs it starts about itself: the
// desktops it names (which autostart entries it starts) and the folders it
// searches for programs.
#pragma once

#include <string>
#include <vector>

namespace quarn {

struct DesktopSession {
    std::vector<std::string> currentDesktops;  // $XDG_CURRENT_DESKTOP, split at ":" ("ubuntu", "GNOME")
    std::string searchPath;                    // $PATH

    // The session of this process, read from the environment.
    static DesktopSession fromEnvironment();
};

}  // namespace quarn
