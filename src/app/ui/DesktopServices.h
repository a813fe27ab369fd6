// The desktop's file manager, browser and clipboard as one small port, so
// pages can be tested without opening windows of other programs.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QDBusConnection;

namespace quarn {

class DesktopServices {
public:
    // Opens a URL with the desktop's opener (xdg-open); false when none could start.
    using Opener = std::function<bool(const std::string& url)>;
    // Told, on the GUI thread, of a path that nothing on this desktop could show.
    using Unopened = std::function<void(const std::string& path)>;

    virtual ~DesktopServices() = default;

    // Shows the file manager with `path` selected. Asks the desktop's file
    // manager over D-Bus (org.freedesktop.FileManager1.ShowItems); when no
    // such service answers, opens the folder that holds it. When that fails
    // too, the unopened handler hears of `path`.
    virtual void revealFile(const std::string& path) = 0;
    // Opens the folder; the unopened handler hears of it when no opener starts.
    virtual void openFolder(const std::string& path) = 0;
    virtual void openURL(const std::string& url) = 0;
    // Clears the clipboard, then puts `text` on it as plain text.
    virtual void copyText(const std::string& text) = 0;

    // Whom to tell about paths that could not be shown (the shell's toast);
    // none by default.
    void setUnopenedHandler(Unopened handler) { unopened_ = std::move(handler); }

    // The running desktop's services.
    static std::shared_ptr<DesktopServices> system();
    // The same over another opener and session bus (for tests).
    static std::shared_ptr<DesktopServices> make(Opener opener, const QDBusConnection& bus);

protected:
    void reportUnopened(const std::string& path) const {
        if (unopened_) unopened_(path);
    }

private:
    Unopened unopened_;
};

}  // namespace quarn
