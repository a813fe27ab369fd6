// Where a chart's line stops: a stretch in which the collector recorded
// nothing is left empty rather than bridged as if it had been measured.
#pragma once

#include <cstddef>
#include <vector>

#include "app/present/common/ChartData.h"

namespace quarn {

class ChartGaps {
public:
    // A gap breaks the line when it is longer than this many usual steps.
    static constexpr double gapSteps = 4;

    // The usual step between neighbouring points (in x order): the median
    // of their positive distances; 0 with fewer than two distinct x values.
    static double usualStep(const std::vector<ChartPoint>& points);
    // The indices of the points that follow a gap longer than gapSteps
    // usual steps, ascending. A series of two points never breaks.
    static std::vector<std::size_t> breaks(const std::vector<ChartPoint>& points);
    // The points split at `breaks` into the runs drawn as one line each;
    // indices out of range or out of order are ignored.
    static std::vector<std::vector<ChartPoint>> runs(const std::vector<ChartPoint>& points,
                                                     const std::vector<std::size_t>& breaks);
    // The outline of a filled area with the runs: it drops to 0 at each
    // end of a gap, so the fill is empty across it.
    static std::vector<ChartPoint> areaOutline(const std::vector<ChartPoint>& points,
                                               const std::vector<std::size_t>& breaks);
};

}  // namespace quarn
