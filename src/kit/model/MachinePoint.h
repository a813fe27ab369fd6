#pragma once

#include <cstdint>

namespace quarn {

// One point of the machine timeline: one machine row, or the average of an hour of them.
struct MachinePoint {
    int64_t ts = 0;        // Unix seconds of the row, or the start of the hour for hourly buckets
    double cpu = 0;        // machine CPU busy, percent of all cores, average over the bucket
    int64_t memUsed = 0;   // active + wired + compressed memory, bytes, average over the bucket
    int64_t swapUsed = 0;  // swap in use, bytes, average over the bucket
    int32_t pressure = 0;  // highest memory-pressure level in the bucket (1 normal, 2 warning, 4 critical)
    double procs = 0;      // number of processes, average over the bucket
    double load1 = 0;      // one-minute load average, average over the bucket

    int64_t id() const { return ts; }
};

}  // namespace quarn
