#include "app/present/menubar/PopupPlacement.h"

#include <algorithm>

namespace quarn {
namespace {

// Keeps [start, start + length) inside [low, high); a panel longer than the
// range starts at its low end.
int clampInto(int start, int length, int low, int high) {
    if (length >= high - low) return low;
    return std::clamp(start, low, high - length);
}

}  // namespace

PopupPoint PopupPlacement::place(int width, int height, const std::optional<PopupRect>& icon, PopupPoint cursor,
                                 const PopupRect& screen) {
    const PopupRect anchor = (icon && !icon->isEmpty()) ? *icon : PopupRect{cursor.x, cursor.y, 0, 0};
    int y = anchor.bottom();
    // Not enough room below (a panel at the bottom of the screen): open upwards.
    if (y + height > screen.bottom() && anchor.y - height >= screen.y) y = anchor.y - height;
    return {clampInto(anchor.x, width, screen.x, screen.right()), clampInto(y, height, screen.y, screen.bottom())};
}

}  // namespace quarn
