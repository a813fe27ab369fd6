/*
 * Builds a machine sample from the page counts, swap, pressure and load averages that
 * MachineStatistics reports, turning pages into bytes with the page size read at construction. The
 * CPU busy share is the growth in ticks since the previous call, exponentially smoothed. The
 * previous ticks and the smoothed average carry over between calls, so the first call gives 0.
 */
#include "kit/sampling/SystemSampler.h"

#include <algorithm>
#include <limits>

namespace quarn {
namespace {

// The growth of a tick counter; one that stepped back counts 0, so it cannot
// turn into a huge difference and poison the smoothed share.
uint64_t growth(uint64_t value, uint64_t previous) { return value >= previous ? value - previous : 0; }

// Adds two counters, giving the largest value instead of wrapping when the sum would overflow.
uint64_t saturatingSum(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// Pages as bytes, saturating instead of overflowing.
int64_t bytes(int64_t pages, int64_t pageSize) {
    // Zero or negative counts, or an unknown page size of 0, give 0 bytes; 1000 pages of 16384
    // bytes give 16384000.
    if (pages <= 0 || pageSize <= 0) return 0;
    if (pages > std::numeric_limits<int64_t>::max() / pageSize) return std::numeric_limits<int64_t>::max();
    return pages * pageSize;
}

}  // namespace

SystemSampler::SystemSampler() : SystemSampler(MachineStatistics::system()) {}

SystemSampler::SystemSampler(const MachineStatistics& statistics)
    : statistics_(statistics), pageSize_(statistics.pageSize()), totalMemory_(statistics.installedMemory()) {}

MachineSample SystemSampler::sample(int64_t ts, int64_t processCount) {
    const MemoryStatistics memory = statistics_.memory().value_or(MemoryStatistics{});
    const VMPageCounts& pages = memory.pages;
    const LoadAverages load = statistics_.loadAverages().value_or(LoadAverages{});

    MachineSample sample;
    sample.ts = ts;
    sample.processCount = processCount;
    sample.memTotal = totalMemory_;
    sample.memFree = bytes(pages.free, pageSize_);
    sample.memActive = bytes(pages.active, pageSize_);
    sample.memInactive = bytes(pages.inactive, pageSize_);
    sample.memWired = bytes(pages.wired, pageSize_);
    sample.memCompressed = bytes(pages.compressor, pageSize_);
    // Internal pages less purgeable ones, floored at 0 so that the difference cannot go negative.
    sample.memApp = bytes(std::max<int64_t>(0, pages.internal - pages.purgeable), pageSize_);
    sample.memCached = bytes(pages.purgeable + pages.external, pageSize_);
    sample.memSpeculative = bytes(pages.speculative, pageSize_);
    sample.memAvailable = sample.memCached + bytes(pages.free + pages.speculative, pageSize_);
    sample.swapUsed = memory.swap.used;
    sample.swapTotal = memory.swap.total;
    sample.pressure = statistics_.pressureLevel().value_or(1);
    sample.load1 = load.one;
    sample.load5 = load.five;
    sample.load15 = load.fifteen;
    sample.cpuBusy = cpuBusy();
    return sample;
}

double SystemSampler::cpuBusy() {
    const auto ticks = statistics_.cpuTicks();
    if (!ticks) return 0;
    double result = 0;
    if (previousCPUTicks_) {
        const CPUTicks& previous = *previousCPUTicks_;
        // Busy is the growth in user, system and nice ticks, and total adds idle. For example,
        // user +30, system +10, nice 0 and idle +60 give 40 of 100, or 40 percent. With a previous
        // average of 20, that smooths to 0.3×40 + 0.7×20 = 26.
        const uint64_t busy = saturatingSum(saturatingSum(growth(ticks->user, previous.user),
                                                          growth(ticks->system, previous.system)),
                                            growth(ticks->nice, previous.nice));
        const uint64_t total = saturatingSum(busy, growth(ticks->idle, previous.idle));
        // When no ticks passed since the previous reading, the average is kept and the call gives
        // 0.
        if (total != 0) {
            double value = static_cast<double>(busy) / static_cast<double>(total) * 100;
            if (cpuEMA_) value = newestWeight * value + (1 - newestWeight) * *cpuEMA_;
            cpuEMA_ = value;
            result = value;
        }
    }
    previousCPUTicks_ = *ticks;
    return result;
}

}  // namespace quarn
