// The one smoothing of every chart line: a monotone cubic (Fritsch–Carlson)
// through the measured points. Between two neighbouring points the curve
// stays within their values, so it never dips below zero or rises above a
// peak the data did not have, and it passes through every point.
#pragma once

#include <cstddef>
#include <vector>

#include "app/present/common/ChartData.h"

namespace quarn {

class MonotoneCurve {
public:
    // The dense polyline drawing the curve through `points` (in x order;
    // of points sharing one x the last counts). Each segment is divided so
    // that the result holds about `budget` points; when the points alone
    // reach the budget they are returned as they are, being dense enough.
    static std::vector<ChartPoint> dense(const std::vector<ChartPoint>& points, std::size_t budget = 1600);

    // The curve's tangent at each point (the Fritsch–Carlson slopes).
    static std::vector<double> tangents(const std::vector<ChartPoint>& points);
};

}  // namespace quarn
