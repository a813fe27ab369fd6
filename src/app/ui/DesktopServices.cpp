#include "app/ui/DesktopServices.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QUrl>

#include "app/ui/components/QtText.h"
#include "platform/DesktopOpener.h"
#include "platform/DesktopSession.h"

namespace quarn {

namespace {

class SystemDesktopServices final : public DesktopServices, public std::enable_shared_from_this<SystemDesktopServices> {
public:
    SystemDesktopServices(Opener opener, QDBusConnection bus) : opener_(std::move(opener)), bus_(std::move(bus)) {}

    void revealFile(const std::string& path) override {
        const QString file = q(path);
        const std::string folder = QFileInfo(file).absolutePath().toStdString();
        if (!bus_.isConnected()) {
            // No session bus, so no file manager to ask: the folder at once.
            if (!open(folder)) reportUnopened(path);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems");
        call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
        // Asynchronous: a slow or missing file manager never holds up the GUI thread.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000));
        std::weak_ptr<SystemDesktopServices> self = weak_from_this();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [self, path, folder](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (!QDBusPendingReply<>(*w).isError()) return;
            const auto services = self.lock();
            if (services && !services->open(folder)) services->reportUnopened(path);
        });
    }

    void openFolder(const std::string& path) override {
        if (!open(path)) reportUnopened(path);
    }

    void openURL(const std::string& url) override {
        if (opener_) opener_(url);
    }

    void copyText(const std::string& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(q(text));
    }

private:
    bool open(const std::string& folder) const {
        return opener_ && opener_(QUrl::fromLocalFile(q(folder)).toString().toStdString());
    }

    Opener opener_;
    QDBusConnection bus_;
};

}  // namespace

std::shared_ptr<DesktopServices> DesktopServices::make(Opener opener, const QDBusConnection& bus) {
    return std::make_shared<SystemDesktopServices>(std::move(opener), bus);
}

std::shared_ptr<DesktopServices> DesktopServices::system() {
    // xdg-open, started as the desktop starts programs: with the
    // environment the app was started with, not the session-bus address it
    // set for itself alone. Where there is none, Qt's own choice of opener
    // (the desktop's own tool); QDesktopServices answers false when none
    // could be started.
    static const auto services = make(
        [](const std::string& url) {
            return desktop_opener::open(url, DesktopSession::fromEnvironment().searchPath) ||
                   QDesktopServices::openUrl(QUrl(q(url)));
        },
        QDBusConnection::sessionBus());
    return services;
}

}  // namespace quarn
