#pragma once

#include <cstdint>
#include <optional>

#include "platform/Clock.h"

namespace quarn {

// The history store's size and the collector's own timings.
struct SelfStats {
    int64_t dbSize = 0;                      // bytes of the main database file (log not included); 0 when unreadable
    int64_t sampleRows = 0;                  // rows in the sample table
    int64_t instanceRows = 0;                // rows in the instance table
    int64_t machineRows = 0;                 // rows in the machine table
    std::optional<int64_t> firstSampleTS;    // Unix seconds of the oldest machine row
    std::optional<double> tickMsLast;        // last collector tick, milliseconds
    std::optional<double> tickMsAvg;         // smoothed tick duration, milliseconds
    std::optional<double> tickMsMedian;      // median tick duration, milliseconds
    std::optional<double> tickCPUMsMedian;   // median CPU time of a tick, milliseconds
    std::optional<int64_t> samplesLast;      // samples written by the last tick
    std::optional<int64_t> lastFlush;        // Unix seconds of the collector's last flush
    std::optional<double> tickInterval;      // seconds the collector waits from tick to tick

    // Estimated database growth in bytes per day: the size over the days
    // since the oldest machine row, counting at least one hour so that a
    // young database does not show an absurd rate. 0 without any row.
    int64_t bytesPerDay(const Clock& clock = Clock::system()) const;
};

}  // namespace quarn
