#include "app/present/shell/FirstWindowSizing.h"

#include <algorithm>

namespace quarn {

std::optional<WindowExtent> FirstWindowSizing::contentSize(double frameWidth,
                                                           const std::optional<WindowExtent>& screen) {
    if (frameWidth >= resizeBelowWidth) return std::nullopt;
    const WindowExtent visible = screen.value_or(fallbackScreen);
    return WindowExtent{std::min(visible.width - screenMargin, maximumWidth),
                        std::min(visible.height - screenMargin, maximumHeight)};
}

}  // namespace quarn
