// The outermost layer of the app: starts the model once, keeps the one
// main window (opened again after a close), the status item and the menu
// commands, and sizes the first window shortly after launch. It owns no data.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>
#include <optional>

#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/ShellHooks.h"

namespace quarn {

class AppModel;
class MainWindow;
class MenuBarTray;
class UpdaterController;

class AppShell : public QObject {
    Q_OBJECT

public:
    // The first window is sized this long after launch.
    static constexpr int sizingDelayMs = 150;

    AppShell(AppModel& model, ShellHooks hooks, UpdaterController& updater, QObject* parent = nullptr);
    ~AppShell() override;

    // The launch sequence: the status item (when the desktop has a status
    // area), the updater and the model's start, the main window, the sizing.
    // `withStatusItem` false: the window is the app and closing it quits.
    void launch(bool withStatusItem);
    // Opens the main window or brings it forward.
    void showMainWindow();
    MainWindow* window() const { return window_; }
    MenuBarTray* menuBar() const { return menuBar_.get(); }
    const CommandHandlers& commands() const { return commands_; }
    // Prints "window: <title>" and "pid: <pid>" to standard output the first
    // time the window is on screen (the program's test hook): once it is
    // exposed, not when it is asked to show, so a GUI thread that waits
    // inside show() reports nothing.
    void setReportWindow(bool report) { reportWindow_ = report; }

    // Gives the first window a size that fits its screen when it is narrower
    // than 1200 or its frame reaches past the screen's available area,
    // centres it then, and brings it forward.
    static void sizeFirstWindow(QWidget* window);
    // The same on the available area `available` (absent: no screen).
    static void sizeFirstWindow(QWidget* window, const std::optional<QRect>& available);

private:
    void startModel();
    void reportWhenExposed();

    AppModel& model_;
    ShellHooks hooks_;
    UpdaterController& updater_;
    CommandHandlers commands_;
    QPointer<MainWindow> window_;
    // The status-area item: its icon, label, panel and menu.
    std::unique_ptr<MenuBarTray> menuBar_;
    bool reportWindow_ = false;
    bool reported_ = false;
};

}  // namespace quarn
