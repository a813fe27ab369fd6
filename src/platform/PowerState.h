// How hot the machine runs and whether it saves power: the thermal level of
// four (nominal, fair, serious, critical) and the low-power mode, as the
// input-health and heat pages show them. On Linux the answers come from
// sysfs: thermal zones against their trip points, the CPUs' thermal
// throttle counters and the ACPI platform profile.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace quarn {

namespace thermal_level {
inline constexpr int nominal = 0;   // within normal limits
inline constexpr int fair = 1;      // warm: fans on, or close to where cooling starts
inline constexpr int serious = 2;   // hot enough that the machine slows itself down
inline constexpr int critical = 3;  // at the point where the machine must cool down now
}  // namespace thermal_level

class PowerState {
public:
    virtual ~PowerState() = default;

    // One of the thermal_level values; absent when no source can be read.
    // A source that compares counters with the previous call keeps that
    // reading, so this is not const; calls may come from any thread.
    virtual std::optional<int> thermalState() = 0;
    // Whether the machine's own power setting is its low-power one; absent
    // when the machine has no such setting to read.
    virtual std::optional<bool> lowPowerMode() const = 0;

    // The sources below a sysfs root (normally "/sys").
    static std::unique_ptr<PowerState> sysfs(const std::filesystem::path& sysfsRoot);
};

}  // namespace quarn
