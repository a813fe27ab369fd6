#pragma once

#include <cmath>
#include <cstdint>

namespace quarn {

// How swap use changed over a window of history.
struct SwapTrend {
    int64_t delta = 0;        // last minus first swapUsed in the window, bytes
    double hours = 0;         // length of the window covered by rows, hours
    int64_t from = 0;         // Unix seconds of the earliest machine row in the window
    int64_t to = 0;           // Unix seconds of the latest machine row in the window
    int32_t pressureMax = 0;  // highest pressure level in the window
    int64_t samples = 0;      // machine rows in the window

    // Windows this short say nothing about a trend.
    static constexpr double minimumHours = 0.2;
    // 150 MiB per hour.
    static constexpr double stableBytesPerHour = 157286400.0;

    double perHour() const { return hours > minimumHours ? static_cast<double>(delta) / hours : 0; }
    bool isStable() const {
        return hours <= minimumHours || std::fabs(static_cast<double>(delta) / hours) < stableBytesPerHour;
    }
};

}  // namespace quarn
