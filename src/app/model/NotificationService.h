// The desktop's notification service as the notification manager sees it.
// Every answer comes back through a callback on the caller's (GUI) thread,
// exactly once, possibly before the call returns.
#pragma once

#include <functional>
#include <string>

namespace quarn {

// One notification to show at once.
struct NotificationContent {
    std::string title;  // first line, shown in bold by most desktops
    std::string body;   // the text under the title
};

class NotificationService {
public:
    using Answer = std::function<void(bool)>;

    virtual ~NotificationService() = default;

    // Whether notifications can be shown now: true when the service is
    // reachable; never starts it.
    virtual void checkAvailable(Answer done) = 0;
    // Asks for the right to show notifications; true when it was given.
    // This may start the service.
    virtual void requestAccess(Answer done) = 0;
    // Shows one notification with the desktop's default sound; true when
    // the service accepted it.
    virtual void post(const NotificationContent& content, Answer done) = 0;
};

}  // namespace quarn
