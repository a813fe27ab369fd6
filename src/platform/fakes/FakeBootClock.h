// A boot clock that follows a FakeClock: its uptime is the fake clock's
// uptime since the last reboot(), so FakeClock::advance is time that passed
// and FakeClock::setWall a wall clock that was set.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/BootClock.h"
#include "platform/fakes/FakeClock.h"

namespace quarn {

class FakeBootClock final : public BootClock {
public:
    explicit FakeBootClock(const FakeClock& clock, std::string bootID = "boot-1")
        : clock_(clock), bootID_(std::move(bootID)), bootedAt_(clock.uptimeNanoseconds()) {}

    std::optional<Reading> read() const override {
        std::lock_guard lock(mutex_);
        if (!readable_) return std::nullopt;
        const double uptime = static_cast<double>(clock_.uptimeNanoseconds() - bootedAt_) / 1e9;
        return Reading{bootID_, uptime, synchronised_};
    }

    // A new boot from now on: the uptime starts again from 0.
    void reboot(std::string bootID) {
        std::lock_guard lock(mutex_);
        bootID_ = std::move(bootID);
        bootedAt_ = clock_.uptimeNanoseconds();
    }
    void setSynchronised(bool synchronised) {
        std::lock_guard lock(mutex_);
        synchronised_ = synchronised;
    }
    void setReadable(bool readable) {
        std::lock_guard lock(mutex_);
        readable_ = readable;
    }

private:
    const FakeClock& clock_;
    mutable std::mutex mutex_;
    std::string bootID_;
    uint64_t bootedAt_;
    bool synchronised_ = false;
    bool readable_ = true;
};

}  // namespace quarn
