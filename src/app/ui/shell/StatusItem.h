// The app's item in the desktop's status area: its icon opens the main
// window; its menu holds the panel's commands for hosts that only send
// right clicks.
#pragma once

#include <QObject>
#include <functional>

#include "app/ui/shell/ShellHooks.h"

class QMenu;
class QSystemTrayIcon;

namespace quarn {

class StatusItem : public QObject {
    Q_OBJECT

public:
    StatusItem(const CommandHandlers& commands, QObject* parent = nullptr);
    ~StatusItem() override;

    // Whether the desktop has a status area to show the item in.
    static bool available();
    QSystemTrayIcon* trayIcon() const { return tray_; }

private:
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace quarn
