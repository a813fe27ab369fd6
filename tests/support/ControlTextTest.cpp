#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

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

// The history's form: the same escapes, and a backslash doubled only where
// it would read as one; every text reads back as it came.
TEST(ControlTextTest, StoredFormReadsBackAsTheText) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"x\ny", "x\\ny"},
        {"x\\ny", "x\\\\ny"},
        {std::string("e\x1bz"), "e\\x1bz"},
        {"e\\x1bz", "e\\\\x1bz"},
        {"\x1b", "\\x1b"},
        {"\u202e \u0085 \u2066", "\\u202e \\u0085 \\u2066"},
        {"tab\\t cr\\r two\\\\", "tab\\\\t cr\\\\r two\\\\\\"},
        // A backslash that starts no escape stays single: systemd's unit
        // escapes, other letters, hex of a printable character, upper-case
        // hex, a backslash at the end.
        {"app-my\\x2dtool@autostart.service", "app-my\\x2dtool@autostart.service"},
        {"C:\\Windows\\system32", "C:\\Windows\\system32"},
        {"\\x0a \\x1B \\u00e9 \\u20", "\\x0a \\x1B \\u00e9 \\u20"},
        {"end\\", "end\\"},
        // A backslash before a control: the control's escape starts with one.
        {"a\\\nb", "a\\\\\\nb"},
        {std::string("a\\\x1b", 3), "a\\\\\\x1b"},
        {"\xE2\x80\xAEgnp.exe", "\\u202egnp.exe"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(control_text::stored(c.text), c.stored) << c.stored;
        EXPECT_EQ(control_text::fromStored(c.stored), c.text) << c.stored;
        EXPECT_TRUE(control_text::isPlain(c.stored)) << c.stored;
    }
    // Where escaped() leaves nothing to mistake, the stored form is the same.
    EXPECT_EQ(control_text::stored("Ed\nit\x1b[2J \\x2d"), control_text::escaped("Ed\nit\x1b[2J \\x2d"));
}

// A control and the same characters written out, which escaped() writes
// alike, are stored apart; so is every pair below.
TEST(ControlTextTest, DifferentTextsAreNeverStoredAlike) {
    const std::pair<std::string, std::string> pairs[] = {
        {"x\ny", "x\\ny"},
        {"x\ny", "x\\\\ny"},
        {"x\ry", "x\\ry"},
        {"x\ty", "x\\ty"},
        {std::string("e\x1bz"), "e\\x1bz"},
        {std::string("e\0z", 3), "e\\x00z"},
        {"e\x7fz", "e\\x7fz"},
        {"\xC2\x85", "\\u0085"},
        {"\xD8\x9C", "\\u061c"},
        {"\xE2\x80\xA8", "\\u2028"},
        {"\xE2\x80\xAE", "\\u202e"},
        {"\xE2\x81\xA9", "\\u2069"},
        {"\\n", "\\\\n"},
        {"\\\n", "\\\\n"},
        {"\\\n", "\\\\\\n"},
        {std::string("\\\x1b"), "\\\\x1b"},
    };
    for (const auto& [a, b] : pairs) {
        ASSERT_NE(a, b);
        EXPECT_NE(control_text::stored(a), control_text::stored(b)) << control_text::stored(a);
        EXPECT_EQ(control_text::fromStored(control_text::stored(a)), a);
        EXPECT_EQ(control_text::fromStored(control_text::stored(b)), b);
    }
    // Every character the escapes cover, alone and after a backslash.
    for (uint32_t codePoint = 0; codePoint < 0x2070; ++codePoint) {
        if (codePoint >= 0xD800) break;
        std::string text;
        if (codePoint < 0x80) {
            text += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            text += static_cast<char>(0xC0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (codePoint >> 12));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
        for (const std::string& whole : {text, "\\" + text, text + "\\", "\\" + control_text::escaped(text)}) {
            const std::string form = control_text::stored(whole);
            EXPECT_TRUE(control_text::isPlain(form)) << form;
            EXPECT_EQ(control_text::fromStored(form), whole) << form;
        }
    }
}

}  // namespace
}  // namespace quarn
