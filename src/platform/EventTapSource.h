// The system's list of input event taps and the names of running
// applications. Linux has no list of event taps: its source reports the
// call as failed, and the scanner above it shows an empty list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// One event tap as the system describes it.
struct EventTapRecord {
    uint32_t tapID = 0;            // the system's identifier of the tap
    int32_t tappingProcess = 0;    // PID of the process that installed the tap
    int32_t processBeingTapped = 0;  // PID whose events are tapped, 0 for all
    uint32_t location = 0;         // 0 HID, 1 session, 2 annotated session
    uint32_t options = 0;          // 0 default (can change events), 1 listen only
    uint64_t eventsOfInterest = 0; // bit n set: event type n is tapped
    bool enabled = false;          // the tap is enabled
    float minUsecLatency = 0;      // minimum latency, microseconds
    float avgUsecLatency = 0;      // average latency, microseconds
    float maxUsecLatency = 0;      // maximum latency, microseconds
};

class EventTapSource {
public:
    virtual ~EventTapSource() = default;

    // The taps in the system's order, read with room for `capacity`
    // records (the count may say more: callers list the first `capacity`);
    // absent when the system call fails.
    virtual std::optional<std::vector<EventTapRecord>> eventTaps(std::size_t capacity) const = 0;
    // The localised name of the running application with this PID; absent
    // when the PID belongs to no application.
    virtual std::optional<std::string> applicationName(int32_t pid) const = 0;

    // The source of this machine.
    static const EventTapSource& system();
};

}  // namespace quarn
