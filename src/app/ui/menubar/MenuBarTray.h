// The app's presence in the desktop's status area: the tray icon shows the
// label; activating it opens or closes the panel at the icon (at the cursor
// when the tray does not say where its icon is); its context menu holds the
// panel's commands for trays that only pass right clicks.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>

#include "app/present/menubar/PopupPlacement.h"
#include "app/ui/shell/ShellHooks.h"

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

    // `commands`: the shell's handlers; MenuCommand::openPanel brings the
    // one main window forward or opens it.
    MenuBarTray(AppModel& model, QSystemTrayIcon& tray, CommandHandlers commands, QObject* parent = nullptr);
    ~MenuBarTray() override;

    // Opens the panel at the icon or the cursor, or closes it when open.
    void togglePanel();
    MenuBarLabel* label() const { return label_; }
    MenuBarPanel* panel() const { return panel_.get(); }
    QMenu* contextMenu() const { return menu_.get(); }

private:
    void run(MenuCommand command);
    void rebuildMenu();

    AppModel& model_;
    QSystemTrayIcon& tray_;
    CommandHandlers commands_;
    MenuBarLabel* label_ = nullptr;
    std::unique_ptr<MenuBarPanel> panel_;
    std::unique_ptr<QMenu> menu_;
    QElapsedTimer sinceHidden_;
};

}  // namespace quarn
