// A clock that moves only when told to; sleep() advances it at once.
#pragma once

#include <atomic>
#include <cmath>

#include "platform/Clock.h"

namespace quarn {

class FakeClock final : public Clock {
public:
    explicit FakeClock(double wallSeconds = 1'700'000'000.0, uint64_t uptimeNanos = 1'000'000'000'000ull)
        : wall_(wallSeconds), uptime_(uptimeNanos) {}

    uint64_t uptimeNanoseconds() const override { return uptime_.load(); }
    double now() const override { return wall_.load(); }
    void sleep(double seconds) const override {
        sleeps_.fetch_add(1);
        slept_.store(slept_.load() + seconds);
        advance(seconds);
    }
    uint64_t processCPUNanoseconds() const override { return cpu_.load(); }
    uint64_t childrenCPUNanoseconds() const override { return childCPU_.load(); }

    // Moves both clocks forward.
    void advance(double seconds) const {
        if (!(seconds > 0)) return;
        wall_.store(wall_.load() + seconds);
        uptime_.fetch_add(static_cast<uint64_t>(std::llround(seconds * 1e9)));
    }
    // Sets the wall clock alone (it may step back); uptime is untouched.
    void setWall(double seconds) { wall_.store(seconds); }
    // Adds to the process CPU time alone.
    void spendCPU(double seconds) const {
        if (!(seconds > 0)) return;
        cpu_.fetch_add(static_cast<uint64_t>(std::llround(seconds * 1e9)));
    }

    // Adds to the CPU time of ended children alone.
    void spendChildCPU(double seconds) const {
        if (!(seconds > 0)) return;
        childCPU_.fetch_add(static_cast<uint64_t>(std::llround(seconds * 1e9)));
    }

    int sleepCount() const { return sleeps_.load(); }
    double totalSlept() const { return slept_.load(); }

private:
    mutable std::atomic<double> wall_;
    mutable std::atomic<uint64_t> uptime_;
    mutable std::atomic<uint64_t> cpu_{0};
    mutable std::atomic<uint64_t> childCPU_{0};
    mutable std::atomic<int> sleeps_{0};
    mutable std::atomic<double> slept_{0};
};

}  // namespace quarn
