// The desktop's power-profiles service as the model sees it: which profile
// the user chose (the service lets them pick power saving, balanced or
// performance). The answer comes back through a callback on the caller's
// (GUI) thread, exactly once, possibly before the call returns.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

class PowerProfiles {
public:
    // The active profile's name; absent when no service answers.
    using Answer = std::function<void(std::optional<std::string>)>;

    // The profile in which the service saves power.
    static constexpr std::string_view powerSaver = "power-saver";

    virtual ~PowerProfiles() = default;

    // Asks the running service; never starts one.
    virtual void activeProfile(Answer done) = 0;

    // Low-power mode: the platform's own profile is its low-power one, or
    // the service runs its power-saving profile. Unknown (absent) when
    // neither source can say: no platform profile and no service.
    static std::optional<bool> lowPowerMode(std::optional<bool> platformLowPower,
                                            const std::optional<std::string>& activeProfile) {
        if (platformLowPower == true || activeProfile == powerSaver) return true;
        if (platformLowPower || activeProfile) return false;
        return std::nullopt;
    }
};

}  // namespace quarn
