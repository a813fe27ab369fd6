// The y axis of the byte charts: labelled values at binary round numbers
// (a power of two of bytes and its multiples), so the labels read "512 MB",
// "1 GB", "1.5 GB" rather than "1.07 GB".
#pragma once

#include <vector>

#include "app/present/common/ChartData.h"

namespace quarn {

class ByteAxis {
public:
    // The ticks from 0 up to `top` bytes: 0 and every multiple of the
    // smallest power-of-two step that gives at most `maxTicks` ticks above
    // 0 with labels that all differ (a step whose multiples round to one
    // text is doubled). 0 is labelled "—", as any size below one byte.
    // A `top` below 1 gives the single tick 0.
    static std::vector<AxisTick> ticks(double top, int maxTicks = 5);

    // The top of a byte chart: the largest value with `headroom` added,
    // never below `floor`.
    static double top(const std::vector<ChartPoint>& points, double headroom = 1.08, double floor = 1024);
};

}  // namespace quarn
