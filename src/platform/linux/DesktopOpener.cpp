#include "platform/DesktopOpener.h"

#include "platform/DesktopEntry.h"
#include "platform/linux/DetachedStart.h"

namespace quarn::desktop_opener {

bool open(const std::string& url, std::string_view searchPath) {
    const auto opener = desktop_entry::findProgram("xdg-open", searchPath);
    if (!opener) return false;
    // In the app's own working folder, as a program the desktop opens for
    // the app would run (Qt's own opener leaves it there too).
    return startDetached({opener->string(), url}, {}, "/dev/null", DetachedFolder::caller).started;
}

}  // namespace quarn::desktop_opener
