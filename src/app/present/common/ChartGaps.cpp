/*
 * Finds the holes in a time series and splits it there for drawing. The usual spacing is the lower
 * median of the positive x steps. A step longer than gapSteps times that spacing starts a new run.
 * For fills, the runs are joined by drops to y = 0, so no area bridges a gap.
 */
#include "app/present/common/ChartGaps.h"

#include <algorithm>

namespace quarn {

double ChartGaps::usualStep(const std::vector<ChartPoint>& points) {
    std::vector<double> steps;
    steps.reserve(points.size());
    for (std::size_t k = 1; k < points.size(); ++k) {
        const double step = points[k].x - points[k - 1].x;
        if (step > 0) steps.push_back(step);
    }
    // With fewer than two distinct x values this gives 0, and breaks then reports no gaps.
    if (steps.empty()) return 0;
    // The lower middle: of two steps, a gap beside one tick is told by the tick.
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>((steps.size() - 1) / 2);
    // Reorders only the local copy. Example: steps 10, 10, 60 give 10; steps 10, 60 also give 10,
    // the lower of the two.
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

std::vector<std::size_t> ChartGaps::breaks(const std::vector<ChartPoint>& points) {
    std::vector<std::size_t> out;
    const double step = usualStep(points);
    if (step <= 0) return out;
    for (std::size_t k = 1; k < points.size(); ++k) {
        if (points[k].x - points[k - 1].x > gapSteps * step) out.push_back(k);
    }
    return out;
}

std::vector<std::vector<ChartPoint>> ChartGaps::runs(const std::vector<ChartPoint>& points,
                                                     const std::vector<std::size_t>& breaks) {
    std::vector<std::vector<ChartPoint>> out;
    std::size_t from = 0;
    const auto cut = [&](std::size_t to) {
        if (to > from) out.emplace_back(points.begin() + static_cast<std::ptrdiff_t>(from),
                                        points.begin() + static_cast<std::ptrdiff_t>(to));
        from = to;
    };
    for (const std::size_t at : breaks) {
        // Indices out of range or not past the previous cut are skipped, so an unsorted or
        // duplicate break cannot produce an empty or reversed run.
        if (at > from && at < points.size()) cut(at);
    }
    cut(points.size());
    return out;
}

std::vector<ChartPoint> ChartGaps::areaOutline(const std::vector<ChartPoint>& points,
                                               const std::vector<std::size_t>& breaks) {
    std::vector<ChartPoint> out;
    const auto parts = runs(points, breaks);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // Example: runs [a, b] and [c] give a, b, (b.x, 0), (c.x, 0), c.
        if (k > 0) out.push_back({parts[k].front().x, 0});
        out.insert(out.end(), parts[k].begin(), parts[k].end());
        if (k + 1 < parts.size()) out.push_back({parts[k].back().x, 0});
    }
    return out;
}

}  // namespace quarn
