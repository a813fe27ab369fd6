// The active displays and the main display's mode. On Linux the answer
// comes from the kernel's DRM connectors; the app may hand in its GUI
// toolkit's screen list instead.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace quarn {

// A display mode.
struct DisplayMode {
    double refreshHz = 0;  // refresh rate in hertz, 0 when unknown
    int64_t width = 0;     // width in pixels
    int64_t height = 0;    // height in pixels
};

class DisplaySource {
public:
    virtual ~DisplaySource() = default;

    // The number of active displays, at most `capacity`; absent when the
    // list cannot be read.
    virtual std::optional<int64_t> activeDisplayCount(int64_t capacity) const = 0;
    // The current mode of the main display; absent when there is none.
    virtual std::optional<DisplayMode> mainDisplayMode() const = 0;

    // The source of this machine.
    static const DisplaySource& system();
    // The DRM connectors below a sysfs root (normally "/sys").
    static std::unique_ptr<DisplaySource> drm(const std::filesystem::path& sysfsRoot);
};

}  // namespace quarn
