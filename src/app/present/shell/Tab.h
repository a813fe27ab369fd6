// The pages of the main window, as the sidebar lists them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

enum class Tab : std::uint8_t { now, hierarchy, growth, suspicious, input, thermal, timeline, startup, disk, settings };

namespace tab {

inline constexpr std::array<Tab, 10> allCases{Tab::now,      Tab::hierarchy, Tab::growth,  Tab::suspicious,
                                              Tab::input,    Tab::thermal,   Tab::timeline, Tab::startup,
                                              Tab::disk,     Tab::settings};

// The raw value, which is also the tab's id: "now", "hierarchy", ...
std::string_view rawValue(Tab tab);
// The tab of a raw value (exact, case-sensitive); absent for any other text.
std::optional<Tab> fromRaw(std::string_view raw);
// Title and subtitle in the active language, looked up on every call.
std::string title(Tab tab);
std::string subtitle(Tab tab);
// The symbol name of the tab's icon.
std::string_view icon(Tab tab);
// The tab named by the value of QUARN_TAB (absent when the variable is not
// set); `now` for an absent value or one that names no tab.
Tab initialFromEnvironment(const std::optional<std::string>& value);

}  // namespace tab

}  // namespace quarn
