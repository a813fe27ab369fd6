// A power state that answers from values set by the test and counts the
// thermal readings.
#pragma once

#include <atomic>

#include "platform/PowerState.h"

namespace quarn {

class FakePowerState final : public PowerState {
public:
    std::optional<int> thermal;  // absent: nothing readable
    std::optional<bool> lowPower;  // absent: no platform profile
    std::atomic<int> thermalReads{0};

    std::optional<int> thermalState() override {
        ++thermalReads;
        return thermal;
    }
    std::optional<bool> lowPowerMode() const override { return lowPower; }
};

}  // namespace quarn
