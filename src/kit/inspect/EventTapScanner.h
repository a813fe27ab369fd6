// Every input event tap on the system with its owner, its place in the
// event path, whether it can hold events up, its latency and the kinds of
// events it taps. Empty where the system keeps no list of taps (Linux).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quarn {

class EventTapSource;
class ProcessSource;

struct EventTapInfo {
    int64_t index = 0;        // position in the system's tap list, before sorting
    int32_t pid = 0;          // the tapping process
    std::string name;         // the tapping process's application or executable name
    bool active = false;      // not listen-only: the tap can change or hold events
    std::string point;        // "HID", "Session", "Annotated" or "?"
    bool enabled = false;     // the tap is enabled
    double minMicros = 0;     // minimum latency, microseconds
    double avgMicros = 0;     // average latency, microseconds
    double maxMicros = 0;     // maximum latency, microseconds
    std::string events;       // names of the tapped event types (see EventTapScanner::eventDescription)
    uint64_t eventBits = 0;   // raw mask of tapped event types, bit n = event type n

    // "<pid>-<index>"
    std::string id() const { return std::to_string(pid) + "-" + std::to_string(index); }

    friend bool operator==(const EventTapInfo&, const EventTapInfo&) = default;
};

class EventTapScanner {
public:
    // The most taps read from the system in one scan.
    static constexpr std::size_t maxTaps = 512;

    // The taps of this machine, sorted; empty when the list cannot be read.
    static std::vector<EventTapInfo> scan();
    // The taps of `taps`, named through `taps` and `processes`, sorted:
    // active first, then enabled first, then the slowest average first;
    // ties keep the system's order.
    static std::vector<EventTapInfo> scan(const EventTapSource& taps, const ProcessSource& processes);

    // The application's name, else the executable's file name, else "pid <pid>".
    static std::string processName(int32_t pid, const EventTapSource& taps, const ProcessSource& processes);
    // "ALL" for masks above 0xFFFFFFEF; else the names of the set bits in
    // ascending order joined by ","; "—" when no set bit has a name.
    static std::string eventDescription(uint64_t mask);
};

}  // namespace quarn

template <>
struct std::hash<quarn::EventTapInfo> {
    std::size_t operator()(const quarn::EventTapInfo& tap) const noexcept;
};
