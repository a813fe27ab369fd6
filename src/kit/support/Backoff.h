// The wait before a tool that runs on a period is started again. A failed
// run (the program could not be started, or gave no usable answer) waits one
// period, like a good one; every further failure in a row doubles the wait,
// up to maxFactor periods (or the longest wait its owner gives), so a tool
// that cannot work on this machine (a missing program, one that rejects its
// options) is not started again and again. A good run brings the period back.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quarn {

class Backoff {
public:
    // The longest wait, in periods.
    static constexpr uint64_t maxFactor = 16;

    explicit constexpr Backoff(uint64_t period, uint64_t longest = maxFactor)
        : period_(period), longest_(std::max<uint64_t>(longest, 1)) {}

    // Nanoseconds to wait after the last start.
    constexpr uint64_t wait() const {
        if (failures_ <= 1) return period_;
        const uint64_t factor = std::min<uint64_t>(uint64_t{1} << std::min<uint32_t>(failures_ - 1, 16), longest_);
        return period_ * factor;
    }
    constexpr void succeeded() { failures_ = 0; }
    constexpr void failed() { failures_ = std::min<uint32_t>(failures_ + 1, 32); }
    // Failed runs in a row.
    constexpr uint32_t failures() const { return failures_; }

private:
    uint64_t period_;        // wait after a good run or a first failure, nanoseconds
    uint64_t longest_;       // the longest wait, in periods
    uint32_t failures_ = 0;  // failed runs in a row
};

}  // namespace quarn
