// The desktop's file manager, browser and clipboard as one small port, so
// pages can be tested without opening windows of other programs.
#pragma once

#include <memory>
#include <string>

namespace quarn {

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Shows the file manager with `path` selected. Asks the desktop's file
    // manager over D-Bus (org.freedesktop.FileManager1.ShowItems); when no
    // such service answers, opens the folder that holds it.
    virtual void revealFile(const std::string& path) = 0;
    virtual void openFolder(const std::string& path) = 0;
    virtual void openURL(const std::string& url) = 0;
    // Clears the clipboard, then puts `text` on it as plain text.
    virtual void copyText(const std::string& text) = 0;

    // The running desktop's services.
    static std::shared_ptr<DesktopServices> system();
};

}  // namespace quarn
