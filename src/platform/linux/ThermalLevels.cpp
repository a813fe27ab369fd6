/*
 * Reads the text of sysfs thermal files into trip types and numbers, then folds zones and throttle
 * counters into one level. Each zone takes the highest level among the trips it has reached. A
 * zone close below its first trip that slows the machine is at least fair. Any counter that rose
 * since the previous reading lifts the machine to serious.
 */
#include "platform/linux/ThermalLevels.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/linux/ProcText.h"

namespace quarn::thermal {
namespace {

// Trailing line breaks, carriage returns and spaces are removed, but only spaces at the front.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

bool slowsTheMachine(TripType type) {
    return type == TripType::passive || type == TripType::hot || type == TripType::critical;
}

int tripLevel(TripType type) {
    switch (type) {
        case TripType::hot:
        case TripType::critical: return thermal_level::critical;
        case TripType::passive: return thermal_level::serious;
        case TripType::active: return thermal_level::fair;
        case TripType::other: break;
    }
    return thermal_level::nominal;
}

}  // namespace

TripType tripType(std::string_view text) {
    text = trimmed(text);
    if (text == "active") return TripType::active;
    if (text == "passive") return TripType::passive;
    if (text == "hot") return TripType::hot;
    if (text == "critical") return TripType::critical;
    return TripType::other;
}

std::optional<int64_t> parseNumber(std::string_view text) {
    text = trimmed(text);
    // from_chars accepts a leading minus but not a plus, so the plus is dropped here. A lone "+"
    // leaves empty text, which is rejected below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text with anything after the digits, such as "12abc", or a value out of range for int64
    // gives absent.
    if (error != std::errc() || text.empty() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int zoneLevel(const Zone& zone) {
    int level = thermal_level::nominal;
    int64_t firstSlowdown = std::numeric_limits<int64_t>::max();
    for (const Trip& trip : zone.trips) {
        // Skipped trips neither raise the level nor count as the first slowdown.
        if (trip.milliCelsius <= 0 || trip.type == TripType::other) continue;
        if (zone.milliCelsius >= trip.milliCelsius) level = std::max(level, tripLevel(trip.type));
        if (slowsTheMachine(trip.type)) firstSlowdown = std::min(firstSlowdown, trip.milliCelsius);
    }
    // Example: the lowest passive trip is at 90000 and the zone reads 81000. Since 81000 >= 90000
    // - 10000, the zone is fair even though it has reached no trip.
    if (firstSlowdown != std::numeric_limits<int64_t>::max() &&
        zone.milliCelsius >= firstSlowdown - fairMarginMilliCelsius) {
        level = std::max(level, thermal_level::fair);
    }
    return level;
}

bool throttledSince(const Counters& before, const Counters& now) {
    for (const auto& [file, count] : now) {
        const auto previous = before.find(file);
        // A counter missing from the previous reading is ignored. A count equal to or below the
        // previous one, as after a reset, does not count as throttling.
        if (previous != before.end() && count > previous->second) return true;
    }
    return false;
}

std::optional<int> machineLevel(const std::vector<Zone>& zones, const Counters& before, const Counters& now) {
    // With at least one zone or one counter the result is a level, nominal when nothing is warm.
    if (zones.empty() && now.empty()) return std::nullopt;
    int level = thermal_level::nominal;
    for (const Zone& zone : zones) level = std::max(level, zoneLevel(zone));
    if (throttledSince(before, now)) level = std::max(level, thermal_level::serious);
    return level;
}

std::vector<std::string> zoneFolders(const std::vector<std::string>& names) {
    constexpr std::string_view prefix = "thermal_zone";
    std::vector<std::pair<uint64_t, std::string>> numbered;
    for (const std::string& name : names) {
        if (!name.starts_with(prefix)) continue;
        // Names whose suffix proc::number does not read as a number are dropped.
        const auto number = proc::number<uint64_t>(std::string_view(name).substr(prefix.size()));
        if (number) numbered.emplace_back(*number, name);
    }
    const std::size_t kept = std::min(numbered.size(), maxZones);
    // Pairs sort by number first, so thermal_zone2 comes before thermal_zone10, unlike in text
    // order. Only the kept front part is sorted.
    std::partial_sort(numbered.begin(), numbered.begin() + static_cast<std::ptrdiff_t>(kept), numbered.end());
    std::vector<std::string> zones;
    zones.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) zones.push_back(std::move(numbered[i].second));
    return zones;
}

// The trailing line break of the file's text is ignored by trimming first.
bool isLowPowerProfile(std::string_view text) { return trimmed(text) == lowPowerProfile; }

}  // namespace quarn::thermal
