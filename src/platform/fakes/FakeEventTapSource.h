// An event-tap source that answers from records set by the test.
#pragma once

#include <map>

#include "platform/EventTapSource.h"

namespace quarn {

class FakeEventTapSource final : public EventTapSource {
public:
    // Absent: the list call fails. Handed back whole, even beyond the
    // capacity asked for, as a system would report a longer list.
    std::optional<std::vector<EventTapRecord>> taps;
    std::map<int32_t, std::string> applications;  // PID -> application name
    mutable std::size_t lastCapacity = 0;           // capacity of the last list call

    std::optional<std::vector<EventTapRecord>> eventTaps(std::size_t capacity) const override {
        lastCapacity = capacity;
        return taps;
    }
    std::optional<std::string> applicationName(int32_t pid) const override {
        auto it = applications.find(pid);
        if (it == applications.end()) return std::nullopt;
        return it->second;
    }
};

}  // namespace quarn
