#include "app/present/DateAxis.h"

#include <algorithm>
#include <cmath>

namespace quarn {

DateAxisLayout DateAxis::layout(double spanSeconds) {
    const double days = std::max(spanSeconds, 0.0) / 86'400.0;
    if (!(days > 1.5)) return {"HH:mm", 7};
    if (days <= 4) return {"MM-dd HH:mm", 5};
    // Labels a day or more apart never repeat a date.
    return {"MM-dd", std::clamp(static_cast<int>(std::floor(days)) + 1, 2, 8)};
}

}  // namespace quarn
