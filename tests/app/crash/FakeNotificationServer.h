// A stand-in for the desktop's notification daemon, exported on a test bus.
#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace quarn::test {

// QDBusContext gives the slot access to the message it is handling, which sendErrorReply needs.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The arguments of one Notify call, in the order of the D-Bus method.
    struct Received {
        QString appName;
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    // A refused call is still recorded.
    bool fail = false;  // answer Notify with an error
    std::vector<Received> received;

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesID, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        // The call is recorded before the failure check, so tests can count refused calls too.
        received.push_back({appName, replacesID, icon, summary, body, actions, hints, expireTimeout});
        if (fail) {
            // After sendErrorReply, Qt sends the error instead of a normal reply, so the 0
            // returned below never reaches the caller.
            sendErrorReply(QDBusError::Failed, "notifications are switched off");
            return 0;
        }
        // The returned ID is the number of calls so far, so the first notification gets 1 and
        // never 0.
        return static_cast<uint>(received.size());
    }
    // Reports body support only.
    QStringList GetCapabilities() { return {"body"}; }
};

}  // namespace quarn::test
