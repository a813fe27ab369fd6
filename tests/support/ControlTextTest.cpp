#include <gtest/gtest.h>

#include <string>

#include "kit/support/ControlText.h"

namespace quarn {
namespace {

// Every character that can break, clear or turn around the text shown
// around it becomes a visible escape; everything else stays as it came.
TEST(ControlTextTest, ControlsBecomeEscapesAndTheRestStays) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"Editor\nName=forged", "Editor\\nName=forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1b[2Jdel\\x7f"},
        {"c1 \xC2\x85 \xC2\x9B", "c1 \\u0085 \\u009b"},
        {"lines \xE2\x80\xA8\xE2\x80\xA9", "lines \\u2028\\u2029"},
        // Bidirectional controls: marks, embeddings and overrides, isolates.
        {"invoice\xE2\x80\xAEtxt.exe", "invoice\\u202etxt.exe"},
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c"},
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xE2\x81\xA6x\xE2\x81\xA7y\xE2\x81\xA8z\xE2\x81\xA9", "\\u2066x\\u2067y\\u2068z\\u2069"},
        // Markup is text; ordinary non-ASCII text, the zero-width joiner and
        // the other general punctuation stay; so do broken sequences.
        {"<b>x</b> &amp; <a href=\"y\">z</a>", "<b>x</b> &amp; <a href=\"y\">z</a>"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE2\x80\x8D \xE2\x80\xA6 \xE2\x81\xA0 \xE4\xB8\xAD", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 \xE2\x80\x8D \xE2\x80\xA6 \xE2\x81\xA0 \xE4\xB8\xAD"},
        {"cut \xE2\x80", "cut \xE2\x80"},
        {"cut \xC2", "cut \xC2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string once = control_text::escaped(c.text);
        EXPECT_EQ(once, c.stored) << c.stored;
        EXPECT_EQ(control_text::escaped(once), once) << "escaping twice changes nothing: " << c.stored;
        EXPECT_TRUE(control_text::isPlain(once)) << c.stored;
        EXPECT_EQ(control_text::isPlain(c.text), c.text == c.stored) << c.stored;
    }
}

}  // namespace
}  // namespace quarn
