// Small figures shared by the pages: the owner-kind badge and an app
// group's memory text.
#pragma once

#include <string>

#include "app/present/common/Tint.h"
#include "kit/analysis/AppGroup.h"
#include "kit/model/Attribution.h"

namespace quarn {

struct KindBadgeContent {
    std::string label;          // the kind's localised label
    Tint tint = Tint::red;      // text colour; the capsule is the same colour at 14 %
};

struct MemoryTextContent {
    std::string text;           // bytes of footprint + rssFallback, "—" below 1
    bool approximate = false;   // "≈" shown: some members only expose RSS
    std::string help;           // hover help of the mark
};

class KindBadgePresenter {
public:
    static constexpr double kindFillOpacity = 0.14;

    // app blue, agent purple, daemon orange, system secondary, unknown red.
    static KindBadgeContent kind(Attribution::Kind kind);
    static MemoryTextContent memory(const AppGroup& group);
};

}  // namespace quarn
