/*
 * Reads thermal and power state from a sysfs tree rooted at a chosen folder. Each thermalState
 * call gathers the readable thermal zones with their trip points and the per-CPU throttle
 * counters. It then lets thermal::machineLevel weigh them against the counters saved by the
 * previous call, which start as an empty map. The mutex guards only that saved map, and the file
 * reads run outside it. lowPowerMode reads the ACPI platform profile, and unreadable files are
 * skipped rather than failing the whole answer.
 */
#include "platform/PowerState.h"

#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/linux/ThermalLevels.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

// Where the sources live below the sysfs root.
constexpr const char* thermalFolder = "class/thermal";
constexpr std::string_view tripPrefix = "trip_point_";
constexpr std::string_view tripTempSuffix = "_temp";
constexpr const char* cpuFolder = "devices/system/cpu";
constexpr const char* throttleFolder = "thermal_throttle";
// The counters of one CPU: how often its core, and its package, slowed down.
constexpr const char* throttleCounters[] = {"core_throttle_count", "package_throttle_count"};
constexpr const char* platformProfileFile = "firmware/acpi/platform_profile";
// Passed as the byte limit to fs::readRegularFile for every attribute read here.
constexpr uint64_t maxAttributeBytes = 4096;

std::optional<std::string> attribute(const stdfs::path& file) { return fs::readRegularFile(file, maxAttributeBytes); }

// Absent when the file cannot be read or thermal::parseNumber rejects its text.
std::optional<int64_t> number(const stdfs::path& file) {
    const auto text = attribute(file);
    if (!text) return std::nullopt;
    return thermal::parseNumber(*text);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The names in a folder (links to folders included, as sysfs lists zones).
std::vector<std::string> entries(const stdfs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads make a missing or unreadable folder end the loop instead of
    // throwing, leaving the names gathered so far, possibly none.
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

// trip_point_<n>_temp with its trip_point_<n>_type beside it, for the
// first maxTripsPerZone numbers.
std::vector<thermal::Trip> trips(const stdfs::path& zone) {
    std::vector<thermal::Trip> found;
    // Each number up to the cap is tried rather than stopping at the first gap, so a missing
    // trip_point_1 does not hide trip_point_2.
    for (int n = 0; n < thermal::maxTripsPerZone; ++n) {
        const std::string trip = std::string(tripPrefix) + std::to_string(n);
        const auto temperature = number(zone / (trip + std::string(tripTempSuffix)));
        if (!temperature) continue;
        // A trip whose type cannot be read is dropped together with its temperature.
        const auto type = attribute(zone / (trip + "_type"));
        if (!type) continue;
        found.push_back({thermal::tripType(*type), *temperature});
    }
    return found;
}

// Zones whose temperature reads; a sensor that is off answers an error.
std::vector<thermal::Zone> zones(const stdfs::path& root) {
    std::vector<thermal::Zone> found;
    const stdfs::path folder = root / thermalFolder;
    // thermal::zoneFolders picks the zone folders out of every name listed in class/thermal.
    for (const std::string& name : thermal::zoneFolders(entries(folder))) {
        const auto temperature = number(folder / name / "temp");
        if (!temperature) continue;
        found.push_back({*temperature, trips(folder / name)});
    }
    return found;
}

bool isCPUName(std::string_view name) {
    // Only "cpu" followed by one or more digits passes: cpu0 and cpu12 do, while cpu, cpufreq and
    // cpuidle do not.
    if (!startsWith(name, "cpu") || name.size() == 3) return false;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

thermal::Counters throttleCounts(const stdfs::path& root) {
    thermal::Counters counts;
    const stdfs::path folder = root / cpuFolder;
    for (const std::string& name : entries(folder)) {
        if (!isCPUName(name)) continue;
        for (const char* counter : throttleCounters) {
            // The key keeps both the CPU and the counter, e.g.
            // cpu3/thermal_throttle/core_throttle_count, so each counter is matched with its own
            // value from the previous call.
            const std::string relative = name + "/" + throttleFolder + "/" + counter;
            const auto count = number(folder / relative);
            // Negative or unreadable counts are left out, which also keeps the cast to unsigned
            // from wrapping.
            if (count && *count >= 0) counts[relative] = static_cast<uint64_t>(*count);
        }
    }
    return counts;
}

class SysfsPowerState final : public PowerState {
public:
    explicit SysfsPowerState(stdfs::path root) : root_(std::move(root)) {}

    std::optional<int> thermalState() override {
        // The slow sysfs reads happen before the lock is taken, so concurrent callers wait only
        // for the comparison and the swap.
        const std::vector<thermal::Zone> readable = zones(root_);
        thermal::Counters now = throttleCounts(root_);
        const std::lock_guard lock(mutex_);
        const std::optional<int> level = thermal::machineLevel(readable, previous_, now);
        // Saving this call's counters makes the next call measure the throttling that happened
        // since this one.
        previous_ = std::move(now);
        return level;
    }

    std::optional<bool> lowPowerMode() const override {
        const auto profile = attribute(root_ / platformProfileFile);
        if (!profile) return std::nullopt;
        return thermal::isLowPowerProfile(*profile);
    }

private:
    stdfs::path root_;
    std::mutex mutex_;             // guards previous_
    thermal::Counters previous_;  // the counters of the previous call
};

}  // namespace

std::unique_ptr<PowerState> PowerState::sysfs(const std::filesystem::path& sysfsRoot) {
    return std::make_unique<SysfsPowerState>(sysfsRoot);
}

}  // namespace quarn
