// The power-profiles service over D-Bus, on the system bus: its newer name
// (org.freedesktop.UPower.PowerProfiles) first, then the older one
// (net.hadess.PowerProfiles); the first that answers gives ActiveProfile.
// Calls are asynchronous and never start the service; the answers arrive on
// the thread that owns this object, which must run an event loop.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <cstddef>

#include "app/model/PowerProfiles.h"

namespace quarn {

class DBusPowerProfiles final : public QObject, public PowerProfiles {
    Q_OBJECT
public:
    struct Address {
        const char* service;
        const char* path;
        const char* interface;
    };
    static constexpr Address addresses[] = {
        {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles",
         "org.freedesktop.UPower.PowerProfiles"},
        {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles", "net.hadess.PowerProfiles"},
    };
    static constexpr const char* property = "ActiveProfile";

    // A bus that is not connected answers absent.
    explicit DBusPowerProfiles(QDBusConnection bus, QObject* parent = nullptr);

    void activeProfile(Answer done) override;

private:
    void ask(std::size_t address, Answer done);

    QDBusConnection bus_;
};

}  // namespace quarn
