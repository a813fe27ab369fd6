// The notification side the model uses: whether notifications may be shown,
// and a memory-pressure notification that the notifier itself rate-limits.
// Both are called on the GUI thread and must not block it.
#pragma once

#include <functional>
#include <string>

namespace quarn {

class PressureNotifier {
public:
    virtual ~PressureNotifier() = default;
    // Calls `done` on the GUI thread with whether notifications may be shown.
    virtual void isAuthorized(std::function<void(bool)> done) = 0;
    // Asks for the right to show notifications; `done` on the GUI thread
    // with whether it was given.
    virtual void request(std::function<void(bool)> done) = 0;
    // Posts a pressure notification when allowed (permission, minimum gap).
    virtual void maybeNotifyPressure(const std::string& headline, const std::string& detail) = 0;
};

}  // namespace quarn
