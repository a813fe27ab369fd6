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

namespace quarn {

namespace {

class SystemDesktopServices final : public DesktopServices {
public:
    void revealFile(const std::string& path) override {
        const QString file = q(path);
        const QString folder = QFileInfo(file).absolutePath();
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems");
        call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
        // Asynchronous: a slow or missing file manager never holds up the GUI thread.
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* w) {
            if (QDBusPendingReply<>(*w).isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
            w->deleteLater();
        });
    }

    void openFolder(const std::string& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)));
    }

    void openURL(const std::string& url) override { QDesktopServices::openUrl(QUrl(q(url))); }

    void copyText(const std::string& text) override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(q(text));
    }
};

}  // namespace

std::shared_ptr<DesktopServices> DesktopServices::system() {
    static const auto services = std::make_shared<SystemDesktopServices>();
    return services;
}

}  // namespace quarn
