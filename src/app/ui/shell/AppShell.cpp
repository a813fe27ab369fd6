/*
 * Wires the app's top level. The constructor fills commands_ with the actions that both the tray
 * and the main window receive, and routes paths the desktop could not open to a toast. launch
 * optionally creates the tray, sets the quit policy, starts the model, shows the window and, when
 * the hooks provide a defer function, sizes the first window after sizingDelayMs. The main window
 * is created on demand and deleted when closed; the next showMainWindow makes a new one. On its
 * first showing, if reportWindow_ is set, its title and process id are printed once it is exposed.
 */
#include "app/ui/shell/AppShell.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/present/shell/FirstWindowSizing.h"
#include "app/present/shell/ToastBarPresenter.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/QtText.h"
#include "app/ui/menubar/MenuBarTray.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/UpdaterController.h"
#include "kit/support/Paths.h"

namespace quarn {

AppShell::AppShell(AppModel& model, ShellHooks hooks, UpdaterController& updater, QObject* parent)
    : QObject(parent), model_(model), hooks_(std::move(hooks)), updater_(updater) {
    commands_[MenuCommand::openPanel] = [this] { showMainWindow(); };
    commands_[MenuCommand::checkForUpdates] = [this] { updater_.checkForUpdates(); };
    commands_[MenuCommand::openDataFolder] = [] {
        // A folder that does not exist yet simply does not open.
        DesktopServices::system()->openFolder(Paths::supportDirectory().string());
    };
    // Every page shows files through the desktop; what nothing could show is said here.
    DesktopServices::system()->setUnopenedHandler([this](const std::string& path) {
        model_.showToast(ToastBarPresenter::unopenedMessage(path), true);
    });
    commands_[MenuCommand::quit] = [] { QApplication::quit(); };
    commands_[MenuCommand::refreshNow] = [this] { model_.live().refreshLive(false); };
    commands_[MenuCommand::deepScan] = [this] { model_.live().deepScan(); };
}

AppShell::~AppShell() {
    // The handler captures this, so it is cleared before the shell goes away; otherwise a later
    // unopened path would call into a destroyed shell.
    DesktopServices::system()->setUnopenedHandler({});
    // The window is created without a parent, so the shell deletes it here if it still exists.
    if (window_) delete window_.data();
}

void AppShell::launch(bool withStatusItem) {
    if (withStatusItem) {
        menuBar_ = std::make_unique<MenuBarTray>(model_, commands_);
    }
    // Without a status item the window is the app: closing it quits, so the
    // app is never left running where nobody can reach it.
    QApplication::setQuitOnLastWindowClosed(!withStatusItem);
    startModel();
    showMainWindow();
    if (hooks_.defer) {
        // The guard covers the shell being destroyed before the deferred call runs; the callback
        // also checks window_, since the window may have been closed by then.
        QPointer<AppShell> self(this);
        hooks_.defer(sizingDelayMs, [self] {
            if (self && self->window_) sizeFirstWindow(self->window_);
        });
    }
}

void AppShell::startModel() { model_.start(); }

void AppShell::showMainWindow() {
    if (!window_) {
        window_ = new MainWindow(model_, hooks_, commands_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        connect(window_, &MainWindow::shown, this, [this] {
            // This runs on every showing of the window, so startModel is called again each time,
            // not only from launch.
            startModel();
            // reported_ makes the report happen at most once per shell, although shown fires on
            // every showing.
            if (reportWindow_ && !reported_) {
                reported_ = true;
                reportWhenExposed();
            }
        });
    }
    window_->show();
    // Only the minimized bit is cleared, so a minimized window comes back maximized or full screen
    // if it was.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
    window_->raiseSheet();
}

void AppShell::reportWhenExposed() {
    // Runs from the event loop only, so never while show() is still under way.
    auto* poll = new QTimer(this);
    // Polls every 20 ms until the platform window exists and is exposed, then stops and deletes
    // the timer.
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll] {
        const QWindow* handle = window_ ? window_->windowHandle() : nullptr;
        if (handle == nullptr || !handle->isExposed()) return;
        poll->stop();
        poll->deleteLater();
        // Title and pid go to standard output and are flushed at once, so a process reading
        // through a pipe sees them without waiting for the buffer.
        std::printf("window: %s\npid: %lld\n", window_->windowTitle().toUtf8().constData(),
                    static_cast<long long>(QApplication::applicationPid()));
        std::fflush(stdout);
    });
    poll->start();
}

namespace {

WindowExtent extent(const QSize& size) {
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

}  // namespace

void AppShell::sizeFirstWindow(QWidget* window) {
    if (window == nullptr) return;
    // Falls back to the primary screen when the window has none yet; with neither, sizing proceeds
    // with no visible area.
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    sizeFirstWindow(window, screen != nullptr ? std::optional<QRect>(screen->availableGeometry()) : std::nullopt);
}

void AppShell::sizeFirstWindow(QWidget* window, const std::optional<QRect>& available) {
    if (window == nullptr) return;
    const std::optional<WindowExtent> visible =
        available ? std::optional<WindowExtent>(extent(available->size())) : std::nullopt;
    // The frame size, client size and minimum size are all passed, so the presenter can allow for
    // the frame around the client area.
    const ShownWindow shown{extent(window->frameGeometry().size()), extent(window->size()),
                            extent(window->minimumSize())};
    // The window is resized only when the presenter returns a size; either way it is raised and
    // activated below.
    if (const auto size = FirstWindowSizing::resized(shown, visible)) {
        window->resize(static_cast<int>(size->width), static_cast<int>(size->height));
        if (available) {
            // The origin uses the frame size read again after the resize, since resizing changes
            // it. It is moved only when the screen's area is known.
            const WindowPoint at = FirstWindowSizing::origin(
                extent(window->frameGeometry().size()),
                WindowArea{{static_cast<double>(available->x()), static_cast<double>(available->y())}, *visible});
            window->move(static_cast<int>(at.x), static_cast<int>(at.y));
        }
    }
    window->raise();
    window->activateWindow();
    // Only a MainWindow has a sheet to raise; other widgets are just raised and activated.
    if (auto* main = qobject_cast<MainWindow*>(window)) main->raiseSheet();
}

}  // namespace quarn
