// The app's item in the desktop's status area, built once: the tray icon
// shows the label; activating it opens or closes the panel at the icon (at
// the cursor when the tray does not say where its icon is); its context menu
// holds the panel's commands for trays that only pass right clicks.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <memory>

#include "app/present/shell/MenuCommandsPresenter.h"

class QMenu;
class QSystemTrayIcon;

namespace quarn {

class AppModel;
class MenuBarLabel;
class MenuBarPanel;

class MenuBarTray : public QObject {
    Q_OBJECT

public:
    // A click on the icon that closed the open panel (the popup closes on
    // any press outside it) comes back as an activation this soon, ms; it
    // must not open the panel again.
    static constexpr int reopenGuardMs = 250;

    // Whether the desktop has a status area to show the item in.
    static bool available();

    // Builds the icon, its label, panel and menu, and shows the icon.
    // `commands`: the shell's handlers; MenuCommand::openPanel brings the
    // one main window forward or opens it.
    MenuBarTray(AppModel& model, CommandHandlers commands, QObject* parent = nullptr);
    ~MenuBarTray() override;

    // Opens the panel at the icon or the cursor, or closes it when open.
    void togglePanel();
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    MenuBarLabel* label() const { return label_.get(); }
    MenuBarPanel* panel() const { return panel_.get(); }
    QMenu* contextMenu() const { return menu_.get(); }

private:
    void run(MenuCommand command);
    void rebuildMenu();

    AppModel& model_;
    CommandHandlers commands_;
    // Declared first so that it goes last: the label draws on it.
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<MenuBarLabel> label_;
    std::unique_ptr<MenuBarPanel> panel_;
    std::unique_ptr<QMenu> menu_;
    QElapsedTimer sinceHidden_;
};

}  // namespace quarn
