/*
 * Tests PopupPlacement::place for a 340×400 popup. It sits below an icon in a top panel, or above
 * it in a bottom panel (976 − 400 = 576). It is clamped into the work area on the right (1600 −
 * 340 = 1260), at the bottom (1000 − 400 = 590) and on the left (−50 → 0). The cursor is used when
 * the icon geometry is missing or empty.
 */
#include <gtest/gtest.h>

#include "app/present/menubar/PopupPlacement.h"

namespace quarn {
namespace {

TEST(PopupPlacementTest, AtTheIconOrTheCursorAndOnTheScreen) {
    const PopupRect screen{0, 0, 1600, 1000};
    struct Case {
        const char* name;
        std::optional<PopupRect> icon;
        PopupPoint cursor;
        PopupRect area;
        PopupPoint expected;
    };
    const Case cases[] = {
        {"under an icon in a top panel", PopupRect{800, 0, 24, 24}, {5, 5}, screen, {800, 24}},
        {"above an icon in a bottom panel", PopupRect{700, 976, 24, 24}, {5, 5}, screen, {700, 576}},
        {"icon at the right edge: pulled left", PopupRect{1580, 0, 20, 24}, {5, 5}, screen, {1260, 24}},
        {"no icon geometry: the cursor", std::nullopt, {300, 40}, screen, {300, 40}},
        {"empty icon geometry: the cursor", PopupRect{0, 0, 0, 0}, {300, 40}, screen, {300, 40}},
        {"cursor near the bottom right", std::nullopt, {1590, 990}, screen, {1260, 590}},
        {"second screen to the right", PopupRect{3000, 0, 24, 24}, {0, 0}, PopupRect{1600, 0, 1600, 1000},
         {2860, 24}},
        {"screen lower than the panel", PopupRect{100, 0, 24, 24}, {0, 0}, PopupRect{0, 0, 1600, 300}, {100, 0}},
        {"cursor left of a screen's edge", std::nullopt, {-50, 100}, screen, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the second screen the right edge is 3200, so x = 3200 − 340 = 2860. In a 300-high
        // area the popup cannot fit, and y stays at the top, 0.
        EXPECT_EQ(PopupPlacement::place(340, 400, c.icon, c.cursor, c.area), c.expected);
    }
}

}  // namespace
}  // namespace quarn
