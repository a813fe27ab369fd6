// The five parts of the memory bar and how wide each is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/present/common/Tint.h"
#include "kit/model/MachineSample.h"

namespace quarn {

struct MemorySegment {
    int64_t id = 0;          // position in the bar, from the left
    double value = 0;        // bytes
    Tint tint = Tint::gray;  // fill colour (drawn at 80 % opacity)
    std::string title;       // looked-up name of the part

    friend bool operator==(const MemorySegment&, const MemorySegment&) = default;
};

class MemoryBarPresenter {
public:
    static constexpr double fillOpacity = 0.8;

    // App memory, wired, compressed, cached (reclaimable), free + speculative.
    static std::vector<MemorySegment> segments(const MachineSample& machine);
    // Each segment's width in an offered width, measured against the total
    // (at least 1 byte); never negative. Parts beyond the total overflow and
    // are clipped by the bar.
    static std::vector<double> widths(const std::vector<MemorySegment>& segments, int64_t memTotal,
                                      double offeredWidth);
    // Hover help: title, the full-width colon, the byte text.
    static std::string help(const MemorySegment& segment);
};

}  // namespace quarn
