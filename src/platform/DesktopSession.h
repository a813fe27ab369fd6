// What the desktop session tells the programs it starts about itself: the
// desktops it names (which autostart entries it starts) and the folders it
// searches for programs.
#pragma once

#include <cstdint>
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

    // Xlib reads the user's resource files the first time the program asks
    // it for a default, as the X cursor library does for the window's first
    // pointer: ~/.Xdefaults when the server holds no resources, then
    // $XENVIRONMENT or ~/.Xdefaults-<host>, each with a read that waits (a
    // FIFO there would keep the window from showing). The resources it
    // would build, as two texts: `base`, the server's resources or else
    // ~/.Xdefaults, and `user`, merged over it. Files are read only when
    // regular and at most maxXResourceBytes, without waiting; their
    // #include lines are not followed.
    struct XResources {
        std::string base;
        std::string user;
    };
    static constexpr uint64_t maxXResourceBytes = 1024 * 1024;
    static XResources xResources(const char* serverResources, std::string_view home, const char* xenvironment,
                                 std::string_view host);
    // Hands the Xlib display (a Display*) the resources of xResources()
    // before anything asks it for a default, so that Xlib reads no file for
    // them itself; call right after the display is opened. Does nothing
    // when the display is null or Xlib is not loaded.
    static void keepXResourcesFromWaiting(void* xlibDisplay);
};

}  // namespace quarn
