#include "platform/EventTapSource.h"

namespace quarn {
namespace {

// Linux has no system-wide list of input event taps (X11 and Wayland
// clients grab input each in their own way) and no registry of running
// applications by PID: the list call fails and no PID is an application.
class LinuxEventTapSource final : public EventTapSource {
public:
    std::optional<std::vector<EventTapRecord>> eventTaps(std::size_t) const override { return std::nullopt; }
    std::optional<std::string> applicationName(int32_t) const override { return std::nullopt; }
};

}  // namespace

const EventTapSource& EventTapSource::system() {
    static const LinuxEventTapSource source;
    return source;
}

}  // namespace quarn
