#pragma once

#include <cstdint>

namespace quarn {

// One point of an instance's memory and CPU curve.
struct SeriesPoint {
    int64_t ts = 0;      // Unix seconds of the sample, or the start of the hour for hourly points
    int64_t memory = 0;  // memory at that point, bytes (the hour's average for hourly points)
    double cpu = 0;      // CPU, percent of one core (the hour's average; 0 when the hour has none)

    int64_t id() const { return ts; }
};

}  // namespace quarn
