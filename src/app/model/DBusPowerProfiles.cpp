/*
 * Finds the active power profile by trying each entry of addresses in turn, one asynchronous
 * Properties.Get at a time; the first reply that holds a string ends the search, and running past
 * the last entry answers absent.
 */
#include "app/model/DBusPowerProfiles.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariant>

#include <iterator>

namespace quarn {
namespace {

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

}  // namespace

DBusPowerProfiles::DBusPowerProfiles(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void DBusPowerProfiles::activeProfile(Answer done) {
    if (!bus_.isConnected()) {
        done(std::nullopt);
        return;
    }
    ask(0, std::move(done));
}

// With the two addresses, ask(0) tries the newer name, ask(1) the older one, and ask(2) answers
// nullopt without calling the bus.
void DBusPowerProfiles::ask(std::size_t address, Answer done) {
    if (address >= std::size(addresses)) {
        done(std::nullopt);
        return;
    }
    const Address& at = addresses[address];
    QDBusMessage get = QDBusMessage::createMethodCall(at.service, at.path, propertiesInterface, "Get");
    get << QString(at.interface) << QString(property);
    // Only a running service is asked: the answer is about the desktop as it is.
    get.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, address, done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply(*finished);
                const QVariant value = reply.isValid() ? reply.value().variant() : QVariant();
                // An error reply gives an invalid QVariant, so it and a value of any other type
                // alike move on to the next address.
                if (value.typeId() == QMetaType::QString) {
                    done(value.toString().toStdString());
                    return;
                }
                ask(address + 1, std::move(done));
            });
}

}  // namespace quarn
