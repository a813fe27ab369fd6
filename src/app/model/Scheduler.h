// Delayed calls on the GUI thread: the live loop's 2-second pause, toast
// expiry, the disk-scan progress poll. The model never sleeps; it asks to
// be called back. Tests use ManualClock, whose advance() fires what is due.
#pragma once

#include <functional>

namespace quarn {

class Scheduler {
public:
    using Callback = std::function<void()>;

    virtual ~Scheduler() = default;

    // Calls `callback` on the GUI thread about `seconds` from now (0 or
    // less: at the next turn of the event loop). Calls due at the same
    // moment run in the order they were scheduled.
    virtual void schedule(double seconds, Callback callback) = 0;
    // Drops every pending call; later schedule() calls work again.
    virtual void cancelAll() = 0;
};

}  // namespace quarn
