/*
 * Checks formatText against printf-like specifiers. These are %@ for text, %d and %lld for
 * integers, %f with precision, sign, width, left alignment and zero padding, %% and positional %n$
 * references. The cases also fix how arguments convert between kinds, what missing arguments and
 * unknown specifiers produce, and that argument text is never read as a format. The halves 2.5,
 * 0.125 and -0.25 are exact in binary and come out as 2, 0.12 and -0.2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/text/L10n.h"
#include "kit/text/TextFormat.h"

namespace quarn {
namespace {

// Each row's name becomes the gtest test name, so it must be unique and use only letters, digits
// and underscores.
struct FormatCase {
    const char* name;
    const char* format;
    std::vector<FormatArg> arguments;
    const char* expected;
};

class TextFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(TextFormatTest, Formats) {
    const auto& c = GetParam();
    EXPECT_EQ(formatText(c.format, c.arguments), c.expected);
}

// In the width row, %5d pads 42 to three spaces then 42, %-4@ pads ab on the right to four
// characters, and %05.1f rounds 3.14159 to 3.1 and zero-fills it to five characters, giving 003.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFormatTest,
    testing::Values(
        FormatCase{"text", "%@ is running", {std::string("Safari")}, "Safari is running"},
        FormatCase{"integer", "%d processes", {int64_t{42}}, "42 processes"},
        FormatCase{"wideInteger", "%lld bytes", {int64_t{9'000'000'000}}, "9000000000 bytes"},
        FormatCase{"negative", "%d", {int64_t{-7}}, "-7"},
        FormatCase{"oneDecimal", "%.1f%%", {12.34}, "12.3%"},
        FormatCase{"noDecimals", "%.0f W", {2.5}, "2 W"},
        FormatCase{"twoDecimals", "%.2f", {0.125}, "0.12"},
        FormatCase{"signed", "%+.1f%%", {3.0}, "+3.0%"},
        FormatCase{"signedNegative", "%+.1f%%", {-0.25}, "-0.2%"},
        FormatCase{"defaultPrecision", "%f", {1.5}, "1.500000"},
        FormatCase{"percentSign", "100%%", {int64_t{1}}, "100%"},
        FormatCase{"positional", "%2$@ before %1$@", {std::string("A"), std::string("B")}, "B before A"},
        FormatCase{"positionalReorder", "%1$@，%3$@内下降 %2$@", {std::string("A"), std::string("B"), std::string("C")},
                   "A，C内下降 B"},
        FormatCase{"width", "[%5d|%-4@|%05.1f]", {int64_t{42}, std::string("ab"), 3.14159}, "[   42|ab  |003.1]"},
        FormatCase{"integerFromReal", "%d", {7.9}, "7"},
        FormatCase{"integerFromNaN", "%d", {std::nan("")}, "0"},
        FormatCase{"integerFromHuge", "%d", {1e300}, "9223372036854775807"},
        FormatCase{"realFromInteger", "%.1f", {int64_t{3}}, "3.0"},
        FormatCase{"textFromInteger", "%@", {int64_t{5}}, "5"},
        FormatCase{"missingArgument", "%@ and %@", {std::string("one")}, "one and "},
        FormatCase{"unknownSpecifierKept", "%n and %x %@", {std::string("z")}, "%n and %x z"},
        FormatCase{"trailingPercent", "50%", {int64_t{1}}, "50%"},
        // Data is an argument, never a format: a hostile name comes out verbatim.
        FormatCase{"nameWithSpecifiers", "%@ exited", {std::string("%@%n%d%s%%")}, "%@%n%d%s%% exited"},
        FormatCase{"decimalPointIsAlwaysADot", "%.3f", {1234.5678}, "1234.568"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// The expected ab342.51c shows a C string and a string_view printed as text, an unsigned and a
// float accepted, and true printed by %d as 1.
TEST(TextFormatArgsTest, ConvertsCommonTypes) {
    const auto args = formatArgs(std::string("a"), "b", 3, uint64_t{4}, 2.5f, true, std::string_view("c"));
    const std::string out = formatText("%@%@%d%d%.1f%d%@", args);
    EXPECT_EQ(out, "ab342.51c");
}

}  // namespace
}  // namespace quarn
