/*
 * Builds the application menu, then the View menu, in a fixed order. Each entry carries its
 * command, a title looked up on every call, its shortcut text and the placement of its own menu.
 */
#include "app/present/shell/MenuCommandsPresenter.h"

#include "kit/text/L10n.h"

namespace quarn {

std::vector<MenuContent> MenuCommandsPresenter::menus() {
    // The application menu's title is the program's name and is not looked up, unlike the View
    // title.
    MenuContent application{"Quarn", MenuPlacement::application, {}};
    application.entries = {
        {MenuCommand::openPanel, T("Open panel"), "Ctrl+Shift+O", MenuPlacement::application},
        {MenuCommand::checkForUpdates, T("Check for updates…"), "", MenuPlacement::application},
        {MenuCommand::openDataFolder, T("Open data folder"), "", MenuPlacement::application},
        {MenuCommand::quit, T("Quit"), "Ctrl+Q", MenuPlacement::application},
    };
    MenuContent view{T("View"), MenuPlacement::view, {}};
    view.entries = {
        {MenuCommand::refreshNow, T("Refresh now"), "Ctrl+R", MenuPlacement::view},
        {MenuCommand::deepScan, T("Deep scan (reads open files)"), "Ctrl+Shift+D", MenuPlacement::view},
    };
    return {application, view};
}

}  // namespace quarn
