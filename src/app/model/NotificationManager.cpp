/*
 * Posts memory-pressure notifications over a notification service, at most one in flight at a
 * time. Each posting is spaced at least minimumInterval from the last one, whose time is kept in
 * the user defaults. Each request first asks the service whether notifications are allowed, then
 * checks the spacing, and only then posts. Callbacks reach the manager through a weak pointer, so
 * answers that arrive after it is gone are dropped.
 */
#include "app/model/NotificationManager.h"

#include <QDBusConnection>

#include "app/model/DBusNotificationService.h"
#include "app/model/NotificationService.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace quarn {

NotificationManager::NotificationManager(NotificationService& service, UserDefaults& defaults, const Clock& clock)
    : service_(service), defaults_(defaults), clock_(clock), self_(std::make_shared<NotificationManager*>(this)) {}

NotificationManager& NotificationManager::shared() {
    // Never destroyed: the bus connection must not be torn down after the
    // application object is gone.
    static auto* service = new DBusNotificationService(QDBusConnection::sessionBus());
    static auto* manager = new NotificationManager(*service, UserDefaults::standard(), Clock::system());
    return *manager;
}

void NotificationManager::isAuthorized(Answer done) { service_.checkAvailable(std::move(done)); }

void NotificationManager::request(Answer done) { service_.requestAccess(std::move(done)); }

std::string NotificationManager::pressureBody(const std::string& headline, const std::string& detail) {
    if (headline.empty()) return detail;
    // A middle dot joins the two parts: "Memory low" and "2 GB free" become "Memory low · 2 GB
    // free".
    return headline + " \u00B7 " + detail;
}

void NotificationManager::maybeNotifyPressure(const std::string& headline, const std::string& detail, Answer done) {
    auto finish = [done](bool posted) {
        if (done) done(posted);
    };
    // While one request is still between its availability check and its post, any further call
    // answers false at once and never reaches the service.
    if (pressureInFlight_) {
        finish(false);
        return;
    }
    pressureInFlight_ = true;
    std::weak_ptr<NotificationManager*> alive = self_;
    NotificationContent content{title, pressureBody(headline, detail)};
    service_.checkAvailable([alive, content, finish](bool authorised) {
        auto self = alive.lock();
        // When the manager is gone, `done` is never called.
        if (!self) return;
        NotificationManager& manager = **self;
        if (!authorised) {
            manager.pressureInFlight_ = false;
            finish(false);
            return;
        }
        const double now = manager.clock_.now();
        const double last = manager.defaults_.doubleFor(lastKey).value_or(0);
        // Written as a negation, so a NaN difference also refuses. With no stored time, `last` is
        // 0, and the first posting passes once the clock exceeds minimumInterval.
        if (!(now - last > minimumInterval)) {
            manager.pressureInFlight_ = false;
            finish(false);
            return;
        }
        // The time recorded is the one read before posting, and the post's own result is ignored:
        // the time is stored and `done` gets true either way.
        manager.service_.post(content, [alive, now, finish](bool) {
            auto still = alive.lock();
            if (!still) return;
            NotificationManager& owner = **still;
            owner.defaults_.set(lastKey, now);
            owner.pressureInFlight_ = false;
            finish(true);
        });
    });
}

}  // namespace quarn
