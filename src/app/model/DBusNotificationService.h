// The notification service over D-Bus (org.freedesktop.Notifications on the
// session bus). Calls are asynchronous; the answers arrive on the thread
// that owns this object, which must run an event loop (the GUI thread).
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "app/model/NotificationService.h"

class QDBusPendingCall;

namespace quarn {

class DBusNotificationService final : public QObject, public NotificationService {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* interfaceName = "org.freedesktop.Notifications";
    // Name the desktop shows as the sender of our notifications.
    static constexpr const char* appName = "Quarn";

    // A bus that is not connected answers false to everything.
    explicit DBusNotificationService(QDBusConnection bus, QObject* parent = nullptr);

    // True when the service has an owner on the bus or the bus can start it.
    void checkAvailable(Answer done) override;
    // Asks the service for its capabilities, which starts it when needed;
    // true when it answers. The desktop keeps no per-app permission.
    void requestAccess(Answer done) override;
    // Notify with the server's default expiry; true when the service
    // returned an id.
    void post(const NotificationContent& content, Answer done) override;

private:
    // Calls `done` with the reply once `call` has finished.
    void whenFinished(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> done);
    void isActivatable(Answer done);

    QDBusConnection bus_;
};

}  // namespace quarn
