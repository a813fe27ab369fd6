// The decisions behind the thermal level on Linux, as pure functions over
// what sysfs holds, so each rule is tested with plain values.
//
// A thermal zone reports its temperature and trip points, each a
// temperature with a type: at an "active" trip a fan starts or speeds up,
// at a "passive" trip the kernel slows the CPU down to cool it, at "hot" it
// warns that the zone is about to overheat and at "critical" it shuts the
// machine down. The CPUs' thermal throttle counters rise each time the
// processor slowed itself down because it ran too hot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PowerState.h"

namespace quarn::thermal {

enum class TripType { active, passive, hot, critical, other };

struct Trip {
    TripType type = TripType::other;
    int64_t milliCelsius = 0;
};

struct Zone {
    int64_t milliCelsius = 0;  // the zone's temperature
    std::vector<Trip> trips;
};

// The zones and trips one reading looks at, so a reading costs a few
// hundred small files at most (the pages read every 5 seconds): real
// machines have a few dozen zones with a handful of trips each (the kernel
// numbers a zone's trips from 0, and drivers define a dozen at most).
inline constexpr std::size_t maxZones = 128;
inline constexpr int maxTripsPerZone = 32;

// The zone folders among the names of the thermal class folder:
// "thermal_zone<n>", lowest numbers first, at most maxZones of them.
std::vector<std::string> zoneFolders(const std::vector<std::string>& names);

// A zone this close below the first trip where cooling slows the machine
// (passive, hot or critical) counts as warm (fair), in millidegrees.
inline constexpr int64_t fairMarginMilliCelsius = 10'000;

// The type named by a trip point's type file ("passive\n" and the like).
TripType tripType(std::string_view text);

// A decimal sysfs number with optional sign and trailing line break; absent
// for anything else (drivers answer errors or empty files for sensors that
// are off).
std::optional<int64_t> parseNumber(std::string_view text);

// The level of one zone:
//   critical  at or above a hot or critical trip;
//   serious   at or above a passive trip (the kernel throttles);
//   fair      at or above an active trip (fans run), or within
//             fairMarginMilliCelsius of the lowest passive, hot or critical trip;
//   nominal   otherwise.
// Trips at 0 or below are unset (drivers list them disabled that way).
int zoneLevel(const Zone& zone);

// Throttle counters by file, as read now and at the previous reading.
using Counters = std::map<std::string, uint64_t>;
// True when a counter of both readings rose: the CPU slowed itself down
// since the previous reading. A counter seen for the first time says
// nothing yet (a CPU that just came online, or the first reading).
bool throttledSince(const Counters& before, const Counters& now);

// The machine's level: the highest zone level, serious while the CPU
// throttles; absent when there is no readable zone and no counter.
std::optional<int> machineLevel(const std::vector<Zone>& zones, const Counters& before, const Counters& now);

// The ACPI platform profile that is the machine's low-power setting.
inline constexpr std::string_view lowPowerProfile = "low-power";
// Whether the text of /sys/firmware/acpi/platform_profile names it.
bool isLowPowerProfile(std::string_view text);

}  // namespace quarn::thermal
