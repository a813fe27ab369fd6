/*
 * Checks the label format and tick count that DateAxis::layout picks for spans from zero to thirty
 * days, and that date-only labels are never closer than a day apart.
 */
#include <gtest/gtest.h>

#include "app/present/DateAxis.h"

namespace quarn {
namespace {

TEST(DateAxisTest, LabelsNeverRepeatADate) {
    struct Case {
        const char* name;
        double days;
        const char* format;
        int ticks;
    };
    const std::vector<Case> cases = {
        {"an hour", 1.0 / 24, "HH:mm", 7},        {"one day", 1, "HH:mm", 7},
        {"three days", 3, "MM-dd HH:mm", 5},      {"four days", 4, "MM-dd HH:mm", 5},
        {"a week", 7, "MM-dd", 8},                {"five and a half days", 5.5, "MM-dd", 6},
        {"thirty days", 30, "MM-dd", 8},          {"nothing", 0, "HH:mm", 7},
    };
    for (const auto& c : cases) {
        // The span goes in as seconds, so "a week" is 7 × 86 400 = 604 800.
        const auto layout = DateAxis::layout(c.days * 86'400);
        EXPECT_EQ(layout.format, c.format) << c.name;
        EXPECT_EQ(layout.tickCount, c.ticks) << c.name;
        // With dates only, neighbouring labels are at least a day apart.
        if (layout.format == "MM-dd") {
            // For "a week" the gap is 7 / (8 − 1) = 1.0 day, exactly at the limit; for "five and a
            // half days" it is 5.5 / (6 − 1) = 1.1.
            EXPECT_GE(c.days / (layout.tickCount - 1), 1.0) << c.name;
        }
    }
}

}  // namespace
}  // namespace quarn
