// The figure shown next to the status-area icon. The model's settings keep
// the choice as its raw text and announce each change, so the status item
// shows a new choice at once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

enum class MenuBarMetric { memory, cpu, processes, pressure };

namespace menu_bar_metric {

inline constexpr std::array<MenuBarMetric, 4> allCases{MenuBarMetric::memory, MenuBarMetric::cpu,
                                                       MenuBarMetric::processes, MenuBarMetric::pressure};

// "memory", "cpu", "processes", "pressure".
std::string_view rawValue(MenuBarMetric metric);
// The case of a stored text; absent for any other text.
std::optional<MenuBarMetric> fromRaw(std::string_view raw);
// The case a stored value stands for: an absent or unknown text counts as memory.
MenuBarMetric resolve(const std::optional<std::string>& stored);
// "Memory", "CPU", "Processes", "Pressure", looked up.
std::string label(MenuBarMetric metric);

}  // namespace menu_bar_metric
}  // namespace quarn
