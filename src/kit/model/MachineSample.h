#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// The machine at one moment. Memory fields are bytes.
struct MachineSample {
    int64_t ts = 0;             // Unix seconds of the sample
    double cpuBusy = 0;         // CPU busy share, percent of all cores (0 to 100), smoothed
    double load1 = 0;           // load average over 1 minute
    double load5 = 0;           // load average over 5 minutes
    double load15 = 0;          // load average over 15 minutes
    int64_t memTotal = 0;       // installed physical memory
    int64_t memFree = 0;        // free pages
    int64_t memActive = 0;      // active pages
    int64_t memInactive = 0;    // inactive pages
    int64_t memWired = 0;       // wired pages
    int64_t memCompressed = 0;  // pages held by the compressor
    int64_t memApp = 0;         // app memory: swap-backed (anonymous, shared) pages less purgeable ones
    int64_t memCached = 0;      // reclaimable file-backed and purgeable pages
    int64_t memSpeculative = 0; // speculative pages
    int64_t memAvailable = 0;   // obtainable without swapping: cached + free + speculative
    int64_t swapUsed = 0;       // swap in use
    int64_t swapTotal = 0;      // swap allocated
    int32_t pressure = 1;       // memory-pressure level: 1 normal, 2 warning, 4 critical
    int64_t processCount = 0;   // processes in the sample it belongs to

    // memAvailable when above 0, else free + speculative + cached.
    int64_t available() const {
        return memAvailable > 0 ? memAvailable : memFree + memSpeculative + memCached;
    }
    double availableRatio() const {
        return memTotal > 0 ? static_cast<double>(available()) / static_cast<double>(memTotal) : 0;
    }
    int64_t memUsed() const { return memApp + memWired + memCompressed; }
    // Some swap is set up or in use; false with no swap area at all.
    bool hasSwap() const { return swapTotal > 0 || swapUsed > 0; }
    double usedRatio() const {
        return memTotal > 0 ? static_cast<double>(memUsed()) / static_cast<double>(memTotal) : 0;
    }
    // Localised "Critical", "Warning" or "Normal".
    std::string pressureLabel() const;
};

}  // namespace quarn
