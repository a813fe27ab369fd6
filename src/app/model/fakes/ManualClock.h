// A clock and scheduler that move only when a test says so. advance()
// moves wall and monotonic time together and fires every scheduled call
// that falls due on the way, each at its own moment, in due order.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "app/model/Scheduler.h"
#include "platform/Clock.h"

namespace quarn {

class ManualClock final : public Clock, public Scheduler {
public:
    explicit ManualClock(double wallSeconds = 1'700'000'000.0, uint64_t uptimeNanos = 1'000'000'000'000ull)
        : wall_(wallSeconds), uptime_(uptimeNanos) {}

    uint64_t uptimeNanoseconds() const override { return uptime_; }
    double now() const override { return wall_; }
    // Time moves on; scheduled calls are not fired by a sleep.
    void sleep(double seconds) const override { move(seconds); }
    uint64_t processCPUNanoseconds() const override { return cpu_; }
    // The model runs no programs of its own in tests.
    uint64_t childrenCPUNanoseconds() const override { return 0; }

    void schedule(double seconds, Callback callback) override {
        const uint64_t due = uptime_ + nanos(std::max(0.0, seconds));
        calls_.emplace(std::make_pair(due, sequence_++), std::move(callback));
    }
    void cancelAll() override { calls_.clear(); }

    // Moves time forward by `seconds`, firing what falls due.
    void advance(double seconds) {
        const uint64_t target = uptime_ + nanos(std::max(0.0, seconds));
        while (!calls_.empty() && calls_.begin()->first.first <= target) {
            auto call = calls_.extract(calls_.begin());
            move(static_cast<double>(call.key().first - uptime_) / 1e9);
            call.mapped()();
        }
        move(static_cast<double>(target - uptime_) / 1e9);
    }
    // Fires what is due now without moving time.
    void fireDue() { advance(0); }

    // Adds to this process's CPU time alone.
    void spendCPU(double seconds) { cpu_ += nanos(seconds); }
    // Sets the wall clock alone (it may step back); monotonic time stays.
    void setWall(double seconds) { wall_ = seconds; }

    std::size_t pendingCalls() const { return calls_.size(); }
    // Seconds until the next scheduled call; absent when none.
    std::optional<double> nextCallIn() const {
        if (calls_.empty()) return std::nullopt;
        return static_cast<double>(calls_.begin()->first.first - uptime_) / 1e9;
    }

private:
    static uint64_t nanos(double seconds) { return static_cast<uint64_t>(std::llround(seconds * 1e9)); }
    void move(double seconds) const {
        if (!(seconds > 0)) return;
        wall_ += seconds;
        uptime_ += nanos(seconds);
    }

    mutable double wall_;
    mutable uint64_t uptime_;
    uint64_t cpu_ = 0;
    uint64_t sequence_ = 0;
    std::map<std::pair<uint64_t, uint64_t>, Callback> calls_;  // (due uptime, order scheduled) -> call
};

}  // namespace quarn
