// The displays as the app's GUI toolkit sees them: the screen count and the
// primary screen's size in device pixels and its refresh rate. The values
// are read on the GUI thread when the source is made, so the display
// scanner can use the source on any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/DisplaySource.h"

namespace quarn {

class QtDisplaySource final : public DisplaySource {
public:
    // Reads the application's screens; call on the GUI thread.
    static QtDisplaySource capture();

    std::optional<int64_t> activeDisplayCount(int64_t capacity) const override;
    std::optional<DisplayMode> mainDisplayMode() const override { return mode_; }

private:
    int64_t count_ = 0;
    std::optional<DisplayMode> mode_;
};

}  // namespace quarn
