/*
 * Puts an icon in the desktop's status area. Its context menu repeats the menu commands placed in
 * the application menu. Each action runs its handler from a copy of the handlers taken at
 * construction. available lets the caller check for a status area first.
 */
#include "app/ui/shell/StatusItem.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
namespace {

// A command with no handler, or with an empty one, does nothing.
void run(const CommandHandlers& commands, MenuCommand command) {
    if (const auto found = commands.find(command); found != commands.end() && found->second) found->second();
}

}  // namespace

StatusItem::StatusItem(const CommandHandlers& commands, QObject* parent) : QObject(parent) {
    tray_ = new QSystemTrayIcon(this);
    tray_->setIcon(SymbolIcons::icon(QStringLiteral("memorychip"), Palette::color(Tint::gray, QApplication::palette())));
    tray_->setToolTip(QStringLiteral("Quarn"));
    // The menu has no parent and setContextMenu does not take ownership of it, so the destructor
    // deletes it.
    menu_ = new QMenu();
    for (const auto& content : MenuCommandsPresenter::menus()) {
        if (content.placement != MenuPlacement::application) continue;
        for (const auto& entry : content.entries) {
            if (entry.command == MenuCommand::quit) menu_->addSeparator();
            QAction* action = menu_->addAction(q(entry.title));
            connect(action, &QAction::triggered, this, [commands, command = entry.command] { run(commands, command); });
        }
    }
    tray_->setContextMenu(menu_);
    // A click on the icon opens the status-area panel (MenuBarTray).
    tray_->show();
}

StatusItem::~StatusItem() { delete menu_; }

bool StatusItem::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace quarn
