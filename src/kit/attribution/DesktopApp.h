#pragma once

#include <optional>
#include <string>

namespace quarn {

// One installed app as its desktop entry describes it. The desktop file id
// stands where a bundle identifier stands for app bundles: it is the app's
// key in attributions and in the history.
struct DesktopApp {
    std::string desktopID;                   // "org.example.Editor.desktop"
    std::string entryPath;                   // the entry file the app was read from
    std::string name;                        // Name
    std::optional<std::string> chineseName;  // Name[zh_CN] (or Name[zh]) when the entry has one
    std::optional<std::string> executable;   // the program the entry starts, links resolved; absent for Flatpaks and snaps
    // The program as the Exec line names it, before it is looked up and its
    // links resolved ("libreoffice" where `executable` is .../soffice).
    std::optional<std::string> program;
    std::optional<std::string> icon;         // Icon: a theme icon name or an absolute file
    std::optional<std::string> flatpakID;    // the Flatpak app the entry starts ("flatpak run ... <id>")
    std::optional<std::string> snapName;     // the snap the entry starts ("/snap/bin/<name>")
    // A folder (ending in "/") whose every program belongs to the app: the
    // snap's /snap/<name>/ or the Flatpak app's deployment.
    std::optional<std::string> appFolder;
    // The program's path inside a Flatpak sandbox (/app/bin/<command>),
    // which is what such processes show as their executable.
    std::optional<std::string> sandboxExecutable;
    bool noDisplay = false;                  // installed but not shown in menus (handlers, helpers, services)
    // Not shown in this session's desktop (OnlyShowIn / NotShowIn): another
    // desktop's entry for a program, which names it only where no entry of
    // this desktop does.
    bool otherDesktop = false;
    int launchArguments = 0;                 // arguments the entry passes to its program (field codes aside)

    // The name in the app's language: the Chinese name when `chinese` and the entry has one.
    const std::string& displayName(bool chinese) const { return chinese && chineseName ? *chineseName : name; }

    // Whether this entry speaks for a program before `other`, which starts
    // it too: the one this session's desktop shows before another
    // desktop's, then the one that starts it plainly, with the fewest
    // arguments (an office suite's entry before its parts').
    bool speaksBefore(const DesktopApp& other) const {
        if (otherDesktop != other.otherDesktop) return !otherDesktop;
        return launchArguments < other.launchArguments;
    }

    friend bool operator==(const DesktopApp&, const DesktopApp&) = default;
};

}  // namespace quarn
