#pragma once

#include <cstdint>

namespace quarn {

// The counts of one maintenance pass over the history.
struct MaintenanceReport {
    int64_t rolledUpHours = 0;   // hourly rows inserted or updated by the hourly roll-up
    int64_t rolledUpDays = 0;    // daily rows written; 0 when the day's roll-up had already been done
    int64_t deletedSamples = 0;  // sample rows removed by retention
    int64_t deletedHourly = 0;   // hourly rows removed by retention
};

}  // namespace quarn
