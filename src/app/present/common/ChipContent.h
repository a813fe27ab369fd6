// One titled figure of a MetricChip, as a presenter composes it.
#pragma once

#include <string>

#include "app/present/common/Tint.h"

namespace quarn {

struct ChipContent {
    std::string title;           // shown as it stands
    std::string value;           // shown as it stands
    Tint tint = Tint::primary;   // colour of the value

    friend bool operator==(const ChipContent&, const ChipContent&) = default;
};

}  // namespace quarn
