// The main window's menu commands: titles, shortcuts and their menus.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarn {

enum class MenuCommand : std::uint8_t { openPanel, checkForUpdates, openDataFolder, quit, refreshNow, deepScan };

// What each menu command does (the shell's handlers, shared by the window's
// menus and the status-area item); a command without a handler does nothing.
using CommandHandlers = std::map<MenuCommand, std::function<void()>>;

// The application menu holds the app's own commands; the View menu the
// commands that act on what the window shows.
enum class MenuPlacement : std::uint8_t { application, view };

struct MenuCommandEntry {
    MenuCommand command = MenuCommand::openPanel;
    std::string title;     // looked-up title
    std::string shortcut;  // portable key text ("Ctrl+Shift+O"); empty for none
    MenuPlacement placement = MenuPlacement::application;
};

struct MenuContent {
    std::string title;                      // menu title
    MenuPlacement placement = MenuPlacement::application;
    std::vector<MenuCommandEntry> entries;  // in menu order
};

class MenuCommandsPresenter {
public:
    // The application menu ("Open panel", "Check for updates…", "Open data
    // folder", then Quit), then the View menu ("Refresh now", "Deep scan
    // (reads open files)").
    static std::vector<MenuContent> menus();
};

}  // namespace quarn
