// Memory-pressure notifications, at most one every 30 minutes, and the
// right to show them. Lives on the GUI thread; every answer comes back
// there through a callback.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/model/PressureNotifier.h"

namespace quarn {

class Clock;
class NotificationService;
class UserDefaults;

class NotificationManager final : public PressureNotifier {
public:
    // Unix time (double seconds) of the last pressure notification posted.
    static constexpr const char* lastKey = "QuarnLastPressureNotification";
    // Shortest gap between two pressure notifications, seconds.
    static constexpr double minimumInterval = 1800;
    static constexpr const char* title = "Quarn";

    using Answer = std::function<void(bool)>;

    // All three must outlive the manager.
    NotificationManager(NotificationService& service, UserDefaults& defaults, const Clock& clock);
    NotificationManager(const NotificationManager&) = delete;
    NotificationManager& operator=(const NotificationManager&) = delete;

    // The manager over the session bus, the standard user defaults and the
    // system clock. First use on the GUI thread once the application object
    // exists; it lives until the process ends.
    static NotificationManager& shared();

    // Whether notifications may be shown (the service is on the session bus).
    void isAuthorized(Answer done) override;
    // Asks for the right to show notifications; true when granted.
    void request(Answer done) override;
    // Posts "headline · detail" (or the detail alone for an empty headline)
    // when notifications are allowed, more than 1800 seconds have passed
    // since the last one and no earlier call is still waiting for the
    // service. The time is stored once the service has answered, whether or
    // not it accepted the notification. `done` (optional) runs when the
    // call has ended, with true when a notification was handed to the service.
    void maybeNotifyPressure(const std::string& headline, const std::string& detail, Answer done);
    void maybeNotifyPressure(const std::string& headline, const std::string& detail) override {
        maybeNotifyPressure(headline, detail, {});
    }

    // The notification's body for a headline and a detail.
    static std::string pressureBody(const std::string& headline, const std::string& detail);

private:
    NotificationService& service_;
    UserDefaults& defaults_;
    const Clock& clock_;
    // One call at a time: a second call while the first still waits for the
    // service would read the old time and post twice.
    bool pressureInFlight_ = false;
    // Lets answers that arrive after the manager is gone do nothing.
    std::shared_ptr<NotificationManager*> self_;
};

}  // namespace quarn
