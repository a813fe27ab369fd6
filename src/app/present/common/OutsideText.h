// Text that comes from outside the app (process, app and folder names,
// paths, arguments, labels, notes, evidence lines) as it is drawn: exactly
// as typed, never as markup, and never rearranged by invisible controls.
//
// Bidirectional controls (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F,
// U+061C) are shown as their code points ("<U+202E>"), so that a name such
// as "\u202Egnp.exe" cannot pose as "exe.png". Where the text sits on one
// line (a table cell, a title, a name inside a sentence), line breaks and
// tabs are shown as spaces, so a name cannot spill into the next row or
// forge a line of its own.
#pragma once

#include <string>
#include <string_view>

namespace quarn::outside_text {

// For a single line: line breaks (LF, CR, CR LF, VT, FF, NEL, U+2028,
// U+2029) and tabs become one space each; bidi controls are made visible.
std::string line(std::string_view text);

// For a block that may wrap or hold several lines: bidi controls are made
// visible, line breaks and tabs stay.
std::string block(std::string_view text);

}  // namespace quarn::outside_text
