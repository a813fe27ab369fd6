#include "platform/DesktopOpener.h"

#include "platform/DesktopEntry.h"
#include "platform/linux/DetachedStart.h"

namespace quarn::desktop_opener {

bool open(const std::string& url, std::string_view searchPath) {
    const auto opener = desktop_entry::findProgram("xdg-open", searchPath);
    if (!opener) return false;
    return startDetached({opener->string(), url}, {}, "/dev/null").started;
}

}  // namespace quarn::desktop_opener
