// How the first window is sized. It opens at its default content size, no
// larger than the available area of its screen (but never below its minimum
// size). Shortly after launch a window narrower than 1200 is given a content
// size that fits its screen, capped at 1380 × 900, and a window whose frame
// (the content with the window manager's decoration) still reaches past the
// available area is made to fit it; either is then centred. A window that
// fits keeps its size and place.
#pragma once

#include <optional>

namespace quarn {

struct WindowExtent {
    double width = 0;   // points
    double height = 0;  // points

    friend bool operator==(const WindowExtent&, const WindowExtent&) = default;
};

struct WindowPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

// An available area of a screen: its top-left corner and its extent.
struct WindowArea {
    WindowPoint origin;
    WindowExtent extent;
};

// A shown window's sizes: its frame, its content and its minimum content size.
struct ShownWindow {
    WindowExtent frame;
    WindowExtent content;
    WindowExtent minimum;
};

class FirstWindowSizing {
public:
    static constexpr double resizeBelowWidth = 1200;
    static constexpr double screenMargin = 60;
    static constexpr double maximumWidth = 1380;
    static constexpr double maximumHeight = 900;
    // Used when the window has no screen at all.
    static constexpr WindowExtent fallbackScreen{1440, 900};

    // `content` made no larger than the available extent less `decoration`
    // (what the frame adds to the content; nothing before the window is
    // shown), then no smaller than `minimum`. Without a screen only the
    // minimum applies.
    static WindowExtent fitted(WindowExtent content, WindowExtent minimum, const std::optional<WindowExtent>& available,
                               WindowExtent decoration = {});

    // The content size to give a window whose frame is `frameWidth` wide on
    // a screen with the visible extent `screen` (absent without a screen);
    // absent when the window is wide enough to keep its size.
    static std::optional<WindowExtent> contentSize(double frameWidth, const std::optional<WindowExtent>& screen);

    // The content size to give the shown first window: the narrow window's
    // size above, or the size that brings its frame within `screen`; absent
    // when it keeps its size.
    static std::optional<WindowExtent> resized(const ShownWindow& window, const std::optional<WindowExtent>& screen);

    // Where a resized window's frame goes: centred on the area, but never
    // above or left of it, so a frame larger than the area keeps its title
    // bar on the screen.
    static WindowPoint origin(WindowExtent frame, const WindowArea& area);
};

}  // namespace quarn
