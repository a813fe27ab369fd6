// What the desktop session tells the programs it starts about itself: the
// desktops it names (which autostart entries it starts) and the folders it
// searches for programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

struct DesktopSession {
    std::vector<std::string> currentDesktops;  // $XDG_CURRENT_DESKTOP, split at ":" ("ubuntu", "GNOME")
    std::string searchPath;                    // $PATH

    // The session of this process, read from the environment.
    static DesktopSession fromEnvironment();

    // The X cursor library reads a cursor theme's index.theme on the GUI
    // thread with a read that waits, from ~/.icons and ~/.local/share/icons
    // first, folders any program of the user may fill (a FIFO there would
    // freeze the window). The cursor search path without the folders under
    // `home` or given as "~/…": `current` ($XCURSOR_PATH) or, when empty,
    // the library's own default.
    static std::string systemCursorPath(std::string_view current, std::string_view home);
    // Sets $XCURSOR_PATH to systemCursorPath() for this process; call before
    // the display is opened.
    static void keepCursorThemesToSystemFolders();
};

}  // namespace quarn
