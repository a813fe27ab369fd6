/*
 * Works out the first window's content size and where its frame goes. contentSize picks a
 * screen-based size for a frame narrower than the threshold. fitted caps a size to the available
 * extent less the decoration, then raises it to the minimum. resized chains the two for a shown
 * window and returns nothing when the size would not change. origin centres a frame on an area.
 */
#include "app/present/shell/FirstWindowSizing.h"

#include <algorithm>
#include <cmath>

namespace quarn {

WindowExtent FirstWindowSizing::fitted(WindowExtent content, WindowExtent minimum,
                                       const std::optional<WindowExtent>& available, WindowExtent decoration) {
    if (available) {
        // Negative decoration is treated as zero, so it can never widen the space. Example:
        // available 1440 and content 1500 give 1440.
        content.width = std::min(content.width, available->width - std::max(decoration.width, 0.0));
        content.height = std::min(content.height, available->height - std::max(decoration.height, 0.0));
    }
    // The minimum is applied after the cap, so it wins on a screen smaller than the minimum.
    return {std::max(content.width, minimum.width), std::max(content.height, minimum.height)};
}

std::optional<WindowExtent> FirstWindowSizing::contentSize(double frameWidth,
                                                           const std::optional<WindowExtent>& screen) {
    if (frameWidth >= resizeBelowWidth) return std::nullopt;
    const WindowExtent visible = screen.value_or(fallbackScreen);
    // Example: a 1440 × 900 screen gives min(1380, 1380) = 1380 by min(840, 900) = 840; the
    // fallback screen gives the same.
    return WindowExtent{std::min(visible.width - screenMargin, maximumWidth),
                        std::min(visible.height - screenMargin, maximumHeight)};
}

std::optional<WindowExtent> FirstWindowSizing::resized(const ShownWindow& window,
                                                       const std::optional<WindowExtent>& screen) {
    const std::optional<WindowExtent> narrow = contentSize(window.frame.width, screen);
    // What the window manager adds around the content, taken from the shown sizes.
    const WindowExtent decoration{window.frame.width - window.content.width,
                                  window.frame.height - window.content.height};
    const WindowExtent size = fitted(narrow.value_or(window.content), window.minimum, screen, decoration);
    // A wide window whose fitted size equals its content keeps its size; a narrow one always gets
    // a size, even an unchanged one.
    if (!narrow && size == window.content) return std::nullopt;
    return size;
}

WindowPoint FirstWindowSizing::origin(WindowExtent frame, const WindowArea& area) {
    // Example: area at (0, 25) sized 1440 × 875 and a 1380 × 900 frame give x = 30; y stays 25
    // because the frame is taller than the area.
    return {area.origin.x + std::floor(std::max(area.extent.width - frame.width, 0.0) / 2),
            area.origin.y + std::floor(std::max(area.extent.height - frame.height, 0.0) / 2)};
}

}  // namespace quarn
