/*
 * Checks ByteAxis, which turns a chart's top value in bytes into evenly spaced ticks that start at
 * zero, and also picks that top from a series of points. Tick values are multiples of a
 * power-of-two step and never pass the top. Labels use 1024-based units and no two neighbours read
 * alike. A top of zero or NaN leaves only the zero line, which reads as an em dash.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/present/common/ByteAxis.h"

namespace quarn {
namespace {

// These are binary units, but the labels print them as "MB" and "GB", so 1 GiB reads "1 GB".
constexpr double MiB = 1024.0 * 1024.0;
constexpr double GiB = 1024.0 * MiB;

std::vector<std::string> labels(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> out;
    for (const auto& tick : ticks) out.push_back(tick.label);
    return out;
}

// The zero line reads "—" like every size below one byte, in either language.
TEST(ByteAxisTest, TicksAtBinaryRoundNumbers) {
    struct Case {
        const char* name;
        double top;
        std::vector<std::string> expected;
    };
    // For example, a 45 MiB top with a 16 MB step gives 0, 16 and 32; the next tick, 48 MB, would
    // pass the top, so the list stops there.
    const std::vector<Case> cases = {
        {"one GiB floor", GiB, {"\u2014", "256 MB", "512 MB", "768 MB", "1 GB"}},
        {"timeline of 2 GB with headroom", 2'160'000'000.0, {"\u2014", "512 MB", "1 GB", "1.5 GB", "2 GB"}},
        {"sixteen GiB machine", 17.3 * GiB, {"\u2014", "4 GB", "8 GB", "12 GB", "16 GB"}},
        {"small process", 45 * MiB, {"\u2014", "16 MB", "32 MB"}},
        {"a few kilobytes", 3000, {"\u2014", "1 KB", "2 KB"}},
        {"a few bytes", 3, {"\u2014", "1 byte", "2 bytes", "3 bytes"}},
        {"empty series", 0, {"\u2014"}},
        {"not a number", std::nan(""), {"\u2014"}},
    };
    for (const auto& c : cases) EXPECT_EQ(labels(ByteAxis::ticks(c.top)), c.expected) << c.name;
}

TEST(ByteAxisTest, ValuesArePowerOfTwoMultiplesWithinTheTop) {
    const auto ticks = ByteAxis::ticks(5.5 * GiB);
    ASSERT_GE(ticks.size(), 2u);
    // ticks[0] is the zero line, so ticks[1] holds the step. For a 5.5 GiB top the step is 2 GiB,
    // giving 0, 2 and 4 GiB.
    const double step = ticks[1].value;
    EXPECT_EQ(step, GiB * 2);
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].value, step * static_cast<double>(k));
        EXPECT_LE(ticks[k].value, 5.5 * GiB);
    }
}

// 512-byte steps would print 1536 and 2048 alike ("2 KB"): the step widens.
TEST(ByteAxisTest, LabelsNeverRepeat) {
    for (double top : {2100.0, 2600.0, 5000.0, 1.1e6, 3.3e9, 7e12}) {
        const auto ticks = ByteAxis::ticks(top);
        for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_NE(ticks[k].label, ticks[k - 1].label) << top;
        // The axis never carries more than six ticks, whatever the magnitude of the top.
        EXPECT_LE(ticks.size(), 6u) << top;
    }
}

TEST(ByteAxisTest, TopAddsHeadroomAboveAFloor) {
    EXPECT_EQ(ByteAxis::top({}), 1024);
    // The default headroom multiplies the largest y by 1.08, so a 100 MiB peak gives 108 MiB. An
    // empty series falls back to a 1024-byte top.
    EXPECT_EQ(ByteAxis::top({{0, 100 * MiB}, {1, 50 * MiB}}), 108 * MiB);
    EXPECT_EQ(ByteAxis::top({{0, 2e9}}, 1.08, GiB), 2.16e9);
    // Against a 1 GiB floor, 1e6 × 1.08 stays below it and the floor wins, while 2e9 × 1.08 =
    // 2.16e9 rises above it.
    EXPECT_EQ(ByteAxis::top({{0, 1e6}}, 1.08, GiB), GiB);
}

}  // namespace
}  // namespace quarn
