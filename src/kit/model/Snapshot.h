#pragma once

#include <cstdint>
#include <vector>

#include "kit/model/MachineSample.h"
#include "kit/model/ProcessSample.h"

namespace quarn {

// One timestamped whole sample.
struct Snapshot {
    int64_t ts = 0;                        // Unix seconds
    std::vector<ProcessSample> processes;  // every sampled process
    MachineSample machine;                 // the machine at the same moment
};

}  // namespace quarn
