// Outside text as drawn: one-line cells show line breaks and tabs as
// spaces, and bidirectional controls are shown as their code points in
// every kind of text, so that a name cannot reorder what is drawn after it.
#include <gtest/gtest.h>

#include "app/present/common/OutsideText.h"

namespace quarn {
namespace {

// Each case gives one input and the results expected from both functions: line for one-line cells
// and block for multi-line text. The case name is streamed into each failure message, so a failing
// row can be found in the table.
TEST(OutsideTextTest, LinesAndBlocksAsDrawn) {
    struct Case {
        const char* name;
        std::string text;
        std::string line;
        std::string block;
    };
    const std::vector<Case> cases = {
        {"plain text", "Safari", "Safari", "Safari"},
        {"empty", "", "", ""},
        {"markup stays as typed", "qmark<b>hidden</b> &lt;", "qmark<b>hidden</b> &lt;", "qmark<b>hidden</b> &lt;"},
        {"line feed", "evil\nOwner: System", "evil Owner: System", "evil\nOwner: System"},
        {"carriage return and line feed count once", "a\r\nb", "a b", "a\r\nb"},
        {"a lone carriage return", "a\rb", "a b", "a\rb"},
        {"tabs", "a\tb\t", "a b ", "a\tb\t"},
        {"vertical tab and form feed", "a\vb\fc", "a b c", "a\vb\fc"},
        {"next line, line and paragraph separators", "a\u0085b\u2028c\u2029d", "a b c d", "a\u0085b\u2028c\u2029d"},
        {"right-to-left override", "\u202Egnp.exe", "<U+202E>gnp.exe", "<U+202E>gnp.exe"},
        {"every embedding and override", "\u202A\u202B\u202C\u202D", "<U+202A><U+202B><U+202C><U+202D>",
         "<U+202A><U+202B><U+202C><U+202D>"},
        {"isolates", "\u2066a\u2067b\u2068c\u2069", "<U+2066>a<U+2067>b<U+2068>c<U+2069>",
         "<U+2066>a<U+2067>b<U+2068>c<U+2069>"},
        {"marks", "x\u200Ey\u200Fz\u061C", "x<U+200E>y<U+200F>z<U+061C>", "x<U+200E>y<U+200F>z<U+061C>"},
        {"other scripts stay", "微信 العربية ✓", "微信 العربية ✓", "微信 العربية ✓"},
        {"neighbours of the controls stay", "\u2027\u2030\u2065\u206A\u200D\u061B",
         "\u2027\u2030\u2065\u206A\u200D\u061B", "\u2027\u2030\u2065\u206A\u200D\u061B"},
        {"broken UTF-8 is left to the drawing", "a\xE2\x80", "a\xE2\x80", "a\xE2\x80"},
        {"a break inside an override", "\u202Ea\nb", "<U+202E>a b", "<U+202E>a\nb"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outside_text::line(c.text), c.line) << c.name;
        EXPECT_EQ(outside_text::block(c.text), c.block) << c.name;
    }
}

}  // namespace
}  // namespace quarn
