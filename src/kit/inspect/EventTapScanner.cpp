/*
 * Lists the event taps an EventTapSource reports, up to maxTaps of them, as EventTapInfo rows.
 * Each row gets its tapping process's name, whether the tap is active, its tap point, its
 * latencies and a readable list of the events it watches. Names come from the tap source's
 * application name, else the executable's file name, else "pid N". The rows are then ordered so
 * active, enabled and slow taps come first. The hash at the end mixes all the fields the scan
 * fills.
 */
#include "kit/inspect/EventTapScanner.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "kit/model/ProcKey.h"
#include "platform/EventTapSource.h"
#include "platform/ProcessSource.h"

namespace quarn {
namespace {

// Records whose options equal this value are listen-only; any other value marks the tap active.
constexpr uint32_t listenOnlyOption = 1;
// Any mask above this taps (nearly) everything and is shown as "ALL".
constexpr uint64_t allEventsThreshold = 0xFFFFFFEFull;

// Event type names by bit number; bits without a name are left out.
constexpr std::array<std::string_view, 64> eventNames = [] {
    // The table is built at compile time; unnamed bits stay empty, so eventDescription skips them.
    std::array<std::string_view, 64> names{};
    names[1] = "leftDown";
    names[2] = "leftUp";
    names[3] = "rightDown";
    names[4] = "rightUp";
    names[5] = "mouseMoved";
    names[6] = "leftDrag";
    names[7] = "rightDrag";
    names[10] = "keyDown";
    names[11] = "keyUp";
    names[12] = "flags";
    names[13] = "tablet";
    names[14] = "sysDefined";
    names[22] = "scroll";
    names[25] = "otherDown";
    names[26] = "otherUp";
    names[27] = "otherDrag";
    names[29] = "gesture";
    names[30] = "swipe";
    return names;
}();

// Tap locations 0 to 2 get names; any other value shows as "?".
std::string tapPoint(uint32_t location) {
    switch (location) {
        case 0: return "HID";
        case 1: return "Session";
        case 2: return "Annotated";
        default: return "?";
    }
}

}  // namespace

std::vector<EventTapInfo> EventTapScanner::scan() { return scan(EventTapSource::system(), ProcessSource::system()); }

std::vector<EventTapInfo> EventTapScanner::scan(const EventTapSource& taps, const ProcessSource& processes) {
    const auto records = taps.eventTaps(maxTaps);
    // A failed read gives an empty list.
    if (!records) return {};
    // Caps the list even when the source returns more records than were asked for.
    const size_t count = std::min(records->size(), maxTaps);
    std::vector<EventTapInfo> infos;
    infos.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const EventTapRecord& record = (*records)[i];
        EventTapInfo info;
        // The position in the source's order, recorded before the sort below reorders the list.
        info.index = static_cast<int64_t>(i);
        info.pid = record.tappingProcess;
        info.name = processName(record.tappingProcess, taps, processes);
        info.active = record.options != listenOnlyOption;
        info.point = tapPoint(record.location);
        info.enabled = record.enabled;
        info.minMicros = record.minUsecLatency;
        info.avgMicros = record.avgUsecLatency;
        info.maxMicros = record.maxUsecLatency;
        info.events = eventDescription(record.eventsOfInterest);
        info.eventBits = record.eventsOfInterest;
        infos.push_back(std::move(info));
    }
    // Active taps come first, then enabled ones, then the highest average latency. The sort is
    // stable, so full ties keep the source's order. For example, an enabled listen-only tap sorts
    // after a disabled active one.
    std::stable_sort(infos.begin(), infos.end(), [](const EventTapInfo& a, const EventTapInfo& b) {
        if (a.active != b.active) return a.active;
        if (a.enabled != b.enabled) return a.enabled;
        return a.avgMicros > b.avgMicros;
    });
    return infos;
}

std::string EventTapScanner::processName(int32_t pid, const EventTapSource& taps, const ProcessSource& processes) {
    // An empty application name counts as none and falls through to the executable path.
    if (auto name = taps.applicationName(pid); name && !name->empty()) return *name;
    if (auto path = processes.executablePath(pid); path && !path->empty()) {
        // "/usr/bin/foo" gives "foo"; a path ending in "/" has an empty file name, so the whole
        // path is shown.
        const auto file = std::filesystem::path(*path).filename().string();
        return file.empty() ? *path : file;
    }
    return "pid " + std::to_string(pid);
}

std::string EventTapScanner::eventDescription(uint64_t mask) {
    if (mask > allEventsThreshold) return "ALL";
    std::string description;
    // Names follow bit order: a mask of 0xC00 (bits 10 and 11) gives "keyDown,keyUp".
    for (size_t bit = 0; bit < eventNames.size(); ++bit) {
        // The 64-bit one keeps shifts by 32 or more defined.
        if ((mask & (uint64_t{1} << bit)) == 0 || eventNames[bit].empty()) continue;
        if (!description.empty()) description += ',';
        description += eventNames[bit];
    }
    // A mask with no named bits, such as 0, shows an em dash.
    return description.empty() ? "\u2014" : description;
}

}  // namespace quarn

std::size_t std::hash<quarn::EventTapInfo>::operator()(const quarn::EventTapInfo& tap) const noexcept {
    std::size_t seed = std::hash<int64_t>{}(tap.index);
    quarn::hashCombine(seed, std::hash<int32_t>{}(tap.pid));
    quarn::hashCombine(seed, std::hash<std::string>{}(tap.name));
    quarn::hashCombine(seed, std::hash<bool>{}(tap.active));
    quarn::hashCombine(seed, std::hash<std::string>{}(tap.point));
    quarn::hashCombine(seed, std::hash<bool>{}(tap.enabled));
    quarn::hashCombine(seed, std::hash<double>{}(tap.minMicros));
    quarn::hashCombine(seed, std::hash<double>{}(tap.avgMicros));
    quarn::hashCombine(seed, std::hash<double>{}(tap.maxMicros));
    quarn::hashCombine(seed, std::hash<std::string>{}(tap.events));
    quarn::hashCombine(seed, std::hash<uint64_t>{}(tap.eventBits));
    return seed;
}
