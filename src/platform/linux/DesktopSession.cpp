/*
 * Builds a DesktopSession from the process environment, taking the current desktops from
 * XDG_CURRENT_DESKTOP and the program search path from PATH.
 */
#include "platform/DesktopSession.h"

#include <cstdlib>

#include "platform/DesktopEntry.h"

namespace quarn {

DesktopSession DesktopSession::fromEnvironment() {
    DesktopSession session;
    // An unset variable leaves its field at the default.
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        session.currentDesktops = desktop_entry::splitDesktops(desktops);
    }
    if (const char* path = std::getenv("PATH")) session.searchPath = path;
    return session;
}

}  // namespace quarn
