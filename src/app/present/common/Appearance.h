// Which appearance the app takes: the platform's, or a forced light or dark one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarn {

enum class Appearance : std::uint8_t { system, light, dark };

namespace appearance {

// From the value of QUARN_APPEARANCE (absent when the variable is not set):
// system when absent, light for exactly "light", dark for any other value,
// the empty text included.
Appearance fromEnvironment(const std::optional<std::string>& value);

}  // namespace appearance

}  // namespace quarn
