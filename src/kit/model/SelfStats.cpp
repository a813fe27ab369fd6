#include "kit/model/SelfStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn {

int64_t SelfStats::bytesPerDay(const Clock& clock) const {
    if (!firstSampleTS) return 0;
    const double days = std::max((clock.now() - static_cast<double>(*firstSampleTS)) / 86'400.0, 1.0 / 24.0);
    const double rate = std::trunc(static_cast<double>(dbSize) / days);
    // A corrupt size or time must not turn into an undefined conversion.
    constexpr double limit = 9.2e18;
    if (!std::isfinite(rate) || rate > limit || rate < -limit) return 0;
    return static_cast<int64_t>(rate);
}

}  // namespace quarn
