// The memory verdict: little free memory or a large swap file alone are no
// trouble; the kernel's pressure level, the growth of swap and the share of
// memory that can still be reclaimed decide.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "kit/analysis/AppGroup.h"
#include "kit/analysis/Verdict.h"
#include "kit/model/MachineSample.h"
#include "kit/model/SwapTrend.h"

namespace quarn {

class Diagnoser {
public:
    // `groups` are those of the same sample, largest first; `swapTrend` the
    // recent swap history when there is one.
    static Verdict verdict(const MachineSample& machine, std::span<const AppGroup> groups,
                           const std::optional<SwapTrend>& swapTrend);

private:
    // The swap part of the second detail line, told with its trend.
    static std::string swapSentence(const SwapTrend& trend, const MachineSample& machine);
};

}  // namespace quarn
