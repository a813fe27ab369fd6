// The colours a presenter can ask for. Presenters decide which tint a text,
// figure or badge gets; the widgets map each tint to a colour of the current
// palette (light or dark), so every colour rule stays testable without Qt.
#pragma once

#include <cstdint>

namespace quarn {

enum class Tint : std::uint8_t {
    primary = 0,    // the palette's normal text colour
    secondary = 1,  // de-emphasised text
    tertiary = 2,   // faint text and symbols
    accent = 3,     // the palette's highlight colour
    green = 4,
    orange = 5,
    red = 6,
    blue = 7,
    purple = 8,
    teal = 9,
    yellow = 10,
    gray = 11,
};

}  // namespace quarn
