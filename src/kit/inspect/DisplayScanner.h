// The number of active displays and the main display's mode.
#pragma once

#include <cstdint>

namespace quarn {

class DisplaySource;

struct DisplayInfo {
    int64_t count = 0;         // active displays (at most DisplayScanner::maxDisplays)
    double mainRefresh = 0;    // refresh rate of the main display's mode, hertz; 0 when unknown
    int64_t mainWidth = 0;     // width of that mode, pixels; 0 when unknown
    int64_t mainHeight = 0;    // height of that mode, pixels; 0 when unknown

    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

class DisplayScanner {
public:
    static constexpr int64_t maxDisplays = 16;

    // The displays of this machine.
    static DisplayInfo scan();
    // The displays `source` reports; a failed list counts 0, a missing mode gives zeros.
    static DisplayInfo scan(const DisplaySource& source);
};

}  // namespace quarn
