/*
 * Reads the screen count and the primary screen's mode once, so later queries only return stored
 * values.
 */
#include "app/ui/pages/input/QtDisplaySource.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace quarn {

QtDisplaySource QtDisplaySource::capture() {
    QtDisplaySource source;
    source.count_ = static_cast<int64_t>(QGuiApplication::screens().size());
    // With no primary screen, mode_ stays empty.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double ratio = screen->devicePixelRatio();
        const QSize size = screen->size();
        DisplayMode mode;
        // A negative refresh rate is stored as 0.
        mode.refreshHz = std::max(0.0, screen->refreshRate());
        // Logical size times the pixel ratio, rounded: 1440 × 900 at ratio 2 gives 2880 × 1800.
        mode.width = static_cast<int64_t>(std::lround(size.width() * ratio));
        mode.height = static_cast<int64_t>(std::lround(size.height() * ratio));
        source.mode_ = mode;
    }
    return source;
}

// Caps the count at the capacity and treats a negative capacity as 0: 3 screens with capacity 2
// give 2.
std::optional<int64_t> QtDisplaySource::activeDisplayCount(int64_t capacity) const {
    return std::min(count_, std::max<int64_t>(capacity, 0));
}

}  // namespace quarn
