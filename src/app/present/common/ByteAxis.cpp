#include "app/present/common/ByteAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kit/text/Fmt.h"

namespace quarn {
namespace {

bool labelsDiffer(const std::vector<AxisTick>& ticks) {
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        if (ticks[k].label == ticks[k - 1].label) return false;
    }
    return true;
}

}  // namespace

std::vector<AxisTick> ByteAxis::ticks(double top, int maxTicks) {
    // The floor of the scale reads as every size below one byte does.
    const AxisTick zero{0, Fmt::bytes(0)};
    if (!(top >= 1) || maxTicks < 1) return {zero};
    // Beyond 2^62 the multiples would not fit a 64-bit count.
    top = std::min(top, 4.6e18);
    double step = 1;
    while (step * maxTicks < top) step *= 2;
    for (;; step *= 2) {
        std::vector<AxisTick> out{zero};
        for (double value = step; value <= top; value += step) {
            out.push_back({value, Fmt::signedByteCount(static_cast<int64_t>(value))});
        }
        if (labelsDiffer(out)) return out;
    }
}

double ByteAxis::top(const std::vector<ChartPoint>& points, double headroom, double floor) {
    double highest = 0;
    for (const auto& point : points) highest = std::max(highest, point.y);
    return std::max(highest * headroom, floor);
}

}  // namespace quarn
