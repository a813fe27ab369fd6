// A display source that answers from values set by the test.
#pragma once

#include "platform/DisplaySource.h"

namespace quarn {

class FakeDisplaySource final : public DisplaySource {
public:
    std::optional<int64_t> count;     // absent: the list call fails; given back even above the capacity
    std::optional<DisplayMode> mode;  // absent: no main display mode

    std::optional<int64_t> activeDisplayCount(int64_t) const override { return count; }
    std::optional<DisplayMode> mainDisplayMode() const override { return mode; }
};

}  // namespace quarn
