/*
 * Owns the tray icon, its label, the popup panel and the context menu, and connects them to the
 * commands the app supplies. A left or middle click toggles the panel, which is placed next to the
 * icon on the screen that holds it. HideWatcher records when the panel last hid. togglePanel uses
 * that time so a click that already closed the popup does not reopen it at once.
 */
#include "app/ui/menubar/MenuBarTray.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/model/AppModel.h"
#include "app/model/SettingsState.h"
#include "app/present/menubar/MenuBarPanelPresenter.h"
#include "app/present/menubar/PopupPlacement.h"
#include "app/ui/components/QtText.h"
#include "app/ui/menubar/MenuBarLabel.h"
#include "app/ui/menubar/MenuBarPanel.h"

namespace quarn {
namespace {

// Tells when the popup closes, however it was closed.
class HideWatcher : public QObject {
public:
    HideWatcher(QElapsedTimer& timer, QObject* parent) : QObject(parent), timer_(timer) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Any hide starts the timer, including the automatic close when a popup loses a click
        // outside it.
        if (event->type() == QEvent::Hide) timer_.start();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& timer_;
};

}  // namespace

bool MenuBarTray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

MenuBarTray::MenuBarTray(AppModel& model, CommandHandlers commands, QObject* parent)
    : QObject(parent), model_(model), commands_(std::move(commands)), tray_(std::make_unique<QSystemTrayIcon>()) {
    // The label gives the icon its picture and tooltip before it is shown.
    label_ = std::make_unique<MenuBarLabel>(model_, *tray_);
    panel_ = std::make_unique<MenuBarPanel>(model_, [this](MenuCommand command) { run(command); });
    // The watcher is parented to the tray object, which owns and deletes it.
    panel_->installEventFilter(new HideWatcher(sinceHidden_, this));
    menu_ = std::make_unique<QMenu>();
    // Built before setContextMenu, so the menu has its actions the first time it can open.
    rebuildMenu();
    tray_->setContextMenu(menu_.get());
    connect(&model_.settings(), &SettingsState::languageChanged, this, &MenuBarTray::rebuildMenu);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as a context click, are left to the context menu.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick) togglePanel();
    });
    tray_->show();
}

MenuBarTray::~MenuBarTray() = default;

void MenuBarTray::togglePanel() {
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    // A click on the icon while the popup is open first hides the popup through Qt's outside-click
    // handling, and then arrives here. Within reopenGuardMs of that hide the click is swallowed.
    // The timer is then invalidated, so the next click opens the panel.
    if (sinceHidden_.isValid() && sinceHidden_.elapsed() < reopenGuardMs) {
        sinceHidden_.invalidate();
        return;
    }
    // Refresh first, so sizeHint below matches the content about to be shown.
    panel_->refresh();
    const QRect icon = tray_->geometry();
    const QPoint cursor = QCursor::pos();
    // An unknown or empty icon geometry falls back to the cursor position.
    const QPoint anchor = icon.isValid() && !icon.isEmpty() ? icon.center() : cursor;
    const QScreen* screen = QGuiApplication::screenAt(anchor);
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    // With no screen at all, a fixed fallback area is used.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    std::optional<PopupRect> iconRect;
    if (icon.isValid() && !icon.isEmpty()) iconRect = PopupRect{icon.x(), icon.y(), icon.width(), icon.height()};
    const QSize size = panel_->sizeHint();
    const PopupPoint at = PopupPlacement::place(size.width(), size.height(), iconRect, {cursor.x(), cursor.y()},
                                                {area.x(), area.y(), area.width(), area.height()});
    panel_->move(at.x, at.y);
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
}

void MenuBarTray::run(MenuCommand command) {
    // A command with no handler, or with an empty one, is ignored.
    if (const auto found = commands_.find(command); found != commands_.end() && found->second) found->second();
}

void MenuBarTray::rebuildMenu() {
    menu_->clear();
    for (const MenuBarButton& button : MenuBarPanelPresenter::buttons()) {
        // A separator sets Quit apart from the commands before it.
        if (button.command == MenuCommand::quit) menu_->addSeparator();
        // In a menu the update button says in full what it does.
        QAction* action = menu_->addAction(q(button.help.value_or(button.title)));
        connect(action, &QAction::triggered, this, [this, command = button.command] { run(command); });
    }
}

}  // namespace quarn
