// How the first window is sized shortly after launch: a window narrower than
// 1200 is given a content size that fits its screen, capped at 1380 × 900.
#pragma once

#include <optional>

namespace quarn {

struct WindowExtent {
    double width = 0;   // points
    double height = 0;  // points

    friend bool operator==(const WindowExtent&, const WindowExtent&) = default;
};

class FirstWindowSizing {
public:
    static constexpr double resizeBelowWidth = 1200;
    static constexpr double screenMargin = 60;
    static constexpr double maximumWidth = 1380;
    static constexpr double maximumHeight = 900;
    // Used when the window has no screen at all.
    static constexpr WindowExtent fallbackScreen{1440, 900};

    // The content size to give a window whose frame is `frameWidth` wide on
    // a screen with the visible extent `screen` (absent without a screen);
    // absent when the window is wide enough to keep its size.
    static std::optional<WindowExtent> contentSize(double frameWidth, const std::optional<WindowExtent>& screen);
};

}  // namespace quarn
