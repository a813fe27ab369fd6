/*
 * Single-shot Qt timers owned by one context object, so pending calls can be dropped all at once.
 */
#include "app/model/QtScheduler.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarn {

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()) {}

QtScheduler::~QtScheduler() = default;

void QtScheduler::schedule(double seconds, Callback callback) {
    // Negative delays become 0, and the upper bound keeps the rounded value within int.
    const double milliseconds = std::clamp(seconds * 1000.0, 0.0, 2'000'000'000.0);
    QTimer::singleShot(static_cast<int>(std::lround(milliseconds)), Qt::PreciseTimer, context_.get(),
                       std::move(callback));
}

// Destroying the old context stops every timer bound to it.
void QtScheduler::cancelAll() { context_ = std::make_unique<QObject>(); }

}  // namespace quarn
