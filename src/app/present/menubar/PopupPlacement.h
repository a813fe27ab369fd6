// Where the status-area panel opens: under the tray icon (above it when
// the icon sits at the bottom of the screen), at the cursor when the tray
// does not say where its icon is, and always wholly on the screen.
#pragma once

#include <optional>

namespace quarn {

struct PopupPoint {
    int x = 0;  // device-independent pixels
    int y = 0;
    friend bool operator==(const PopupPoint&, const PopupPoint&) = default;
};

struct PopupRect {
    int x = 0;       // left edge, device-independent pixels
    int y = 0;       // top edge
    int width = 0;   // 0 or less: no area
    int height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

class PopupPlacement {
public:
    // Top-left corner of a panel of `width` × `height`. `icon`: the tray
    // icon's geometry (absent or empty when the tray gives none); `screen`:
    // the available area of the screen the anchor is on.
    static PopupPoint place(int width, int height, const std::optional<PopupRect>& icon, PopupPoint cursor,
                            const PopupRect& screen);
};

}  // namespace quarn
