// The Scheduler of the running app: single-shot Qt timers on the thread
// that created it (the GUI thread).
#pragma once

#include <memory>

#include "app/model/Scheduler.h"

class QObject;

namespace quarn {

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    void schedule(double seconds, Callback callback) override;
    void cancelAll() override;

private:
    // Owner of the pending timers; replaced by cancelAll(), which drops them with it.
    std::unique_ptr<QObject> context_;
};

}  // namespace quarn
