/*
 * Fills a DisplayInfo from a DisplaySource; the scan without an argument uses the system's source.
 */
#include "kit/inspect/DisplayScanner.h"

#include <algorithm>

#include "platform/DisplaySource.h"

namespace quarn {

DisplayInfo DisplayScanner::scan() { return scan(DisplaySource::system()); }

DisplayInfo DisplayScanner::scan(const DisplaySource& source) {
    DisplayInfo info;
    // A failed count reads 0, and a reported count above maxDisplays is held at 16.
    info.count = std::clamp<int64_t>(source.activeDisplayCount(maxDisplays).value_or(0), 0, maxDisplays);
    if (const auto mode = source.mainDisplayMode()) {
        info.mainRefresh = mode->refreshHz;
        info.mainWidth = mode->width;
        info.mainHeight = mode->height;
    }
    return info;
}

}  // namespace quarn
