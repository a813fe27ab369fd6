/*
 * Implements the notification service as asynchronous calls on the given bus: each public method
 * returns at once, and its answer reaches `done` later through whenFinished, which watches the
 * pending call and hands it to a continuation. checkAvailable chains two bus-daemon queries,
 * asking first whether the notification name has an owner and only then whether the bus can start
 * it. A disconnected bus answers false before any call is made.
 */
#include "app/model/DBusNotificationService.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QStringList>
#include <QVariantMap>

namespace quarn {
namespace {

constexpr const char* busService = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";
constexpr const char* busInterface = "org.freedesktop.DBus";
// Let the server choose how long the notification stays.
constexpr int serverDefaultExpiry = -1;

}  // namespace

DBusNotificationService::DBusNotificationService(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DBusNotificationService::whenFinished(const QDBusPendingCall& call,
                                           std::function<void(const QDBusPendingCall&)> done) {
    // The watcher is parented to this object, so it is freed along with the service even when its
    // callback has not run yet.
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                // deleteLater rather than delete, because the watcher is still emitting its
                // finished signal when this runs.
                finished->deleteLater();
                done(*finished);
            });
}

void DBusNotificationService::checkAvailable(Answer done) {
    if (!bus_.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(busService, busPath, busInterface, "NameHasOwner");
    ask << QString(serviceName);
    // Both an error reply and a false answer fall through to the activatable check; capturing
    // `this` holds because the connection's context is this object, so the callback is dropped
    // once the service is gone.
    whenFinished(bus_.asyncCall(ask), [this, done = std::move(done)](const QDBusPendingCall& call) mutable {
        QDBusPendingReply<bool> reply(call);
        if (reply.isValid() && reply.value()) {
            done(true);
            return;
        }
        isActivatable(std::move(done));
    });
}

void DBusNotificationService::isActivatable(Answer done) {
    QDBusMessage ask = QDBusMessage::createMethodCall(busService, busPath, busInterface, "ListActivatableNames");
    whenFinished(bus_.asyncCall(ask), [done = std::move(done)](const QDBusPendingCall& call) {
        QDBusPendingReply<QStringList> reply(call);
        // An error reply counts as not activatable.
        done(reply.isValid() && reply.value().contains(serviceName));
    });
}

void DBusNotificationService::requestAccess(Answer done) {
    if (!bus_.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "GetCapabilities");
    whenFinished(bus_.asyncCall(ask), [done = std::move(done)](const QDBusPendingCall& call) {
        done(!call.isError());
    });
}

void DBusNotificationService::post(const NotificationContent& content, Answer done) {
    if (!bus_.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, "Notify");
    // Notify's arguments in order: app name, replaces-id 0 (a new notification), no icon, summary,
    // body, no actions, no hints, expiry.
    notify << QString(appName) << 0u << QString() << QString::fromStdString(content.title) << QString::fromStdString(content.body) << QStringList()
           << QVariantMap() << serverDefaultExpiry;
    whenFinished(bus_.asyncCall(notify), [done = std::move(done)](const QDBusPendingCall& call) {
        QDBusPendingReply<uint> reply(call);
        // Any valid reply means the service returned an id; the id itself is not kept.
        done(reply.isValid());
    });
}

}  // namespace quarn
