// What the model's parts share and nothing outside the model sees: the
// services, whether the model has shut down, and the hand-over of a result
// from an executor's thread back to the GUI thread.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <utility>

#include "app/model/ModelServices.h"

namespace quarn {

struct ModelCore {
    using Done = std::function<void()>;

    explicit ModelCore(ModelServices s) : services(std::move(s)) {}

    ModelServices services;
    bool stopped = false;  // shutdown() ran: nothing more is started or published
    // Shows a toast at the bottom of the main window (set by the model).
    std::function<void(const std::string& text, bool isError)> toast;

    // Monotonic seconds of the injected clock.
    double monotonicSeconds() const { return static_cast<double>(services.clock->uptimeNanoseconds()) / 1e9; }

    static void finish(const Done& done) {
        if (done) done();
    }

    // Runs `work` on `executor` and hands its result to `then` on the GUI
    // thread, unless `owner` (a part of the model, which owns this core) is
    // gone or the model shut down by then.
    template <typename Work, typename Then>
    void runThen(QObject* owner, Executor& executor, Work work, Then then) {
        if (stopped) return;
        QPointer<QObject> self(owner);
        executor.post([self, core = this, work = std::move(work), then = std::move(then)]() mutable {
            auto result = work();
            // Queued on the application object, which outlives the model;
            // the guard is checked on the GUI thread, where the model dies.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, core, then = std::move(then), result = std::move(result)]() mutable {
                    if (self && !core->stopped) then(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }
};

}  // namespace quarn
