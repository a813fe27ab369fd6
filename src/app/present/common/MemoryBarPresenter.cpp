/*
 * Builds the memory bar's five segments from one machine sample. Their ids 0 to 4 give the order
 * from left to right. It then scales each segment to a width against the machine's total and
 * formats its hover help.
 */
#include "app/present/common/MemoryBarPresenter.h"

#include <algorithm>

#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

std::vector<MemorySegment> MemoryBarPresenter::segments(const MachineSample& machine) {
    const auto bytes = [](int64_t value) { return static_cast<double>(value); };
    return {
        {0, bytes(machine.memApp), Tint::blue, T("App memory")},
        {1, bytes(machine.memWired), Tint::orange, T("Wired")},
        {2, bytes(machine.memCompressed), Tint::purple, T("Compressed")},
        {3, bytes(machine.memCached), Tint::green, T("Cached (reclaimable)")},
        {4, bytes(machine.memFree + machine.memSpeculative), Tint::gray, T("Free")},
    };
}

std::vector<double> MemoryBarPresenter::widths(const std::vector<MemorySegment>& segments, int64_t memTotal,
                                               double offeredWidth) {
    // The floor of 1 keeps a zero or negative total from dividing by zero.
    const double total = static_cast<double>(std::max<int64_t>(memTotal, 1));
    std::vector<double> result;
    result.reserve(segments.size());
    // Each width is value/total×offered. For example, 4 GiB of 16 GiB in 200 points gives 50. A
    // negative value clamps to 0, and a value above the total gives more than the offered width.
    for (const auto& segment : segments) result.push_back(std::max(0.0, segment.value / total * offeredWidth));
    return result;
}

std::string MemoryBarPresenter::help(const MemorySegment& segment) {
    // The separator is the full-width colon, with no space after it. The value is truncated to
    // whole bytes before formatting.
    return segment.title + "\uFF1A" + Fmt::bytes(static_cast<int64_t>(segment.value));
}

}  // namespace quarn
