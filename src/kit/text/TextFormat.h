// The printf-style formatter for user-facing texts. Our own, so that a
// translated text is never handed to printf and the decimal point is always
// ".". Supported: %@ (text), %d %i %u %ld %lld (64-bit integers),
// %f with precision (%.1f, %+.1f), width and the flags - + 0 and blank,
// %% and positional forms such as %2$@. A specifier without a matching
// argument prints nothing; data is always an argument, never a format.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quarn {

using FormatArg = std::variant<std::string, int64_t, double>;

std::string formatText(std::string_view format, std::span<const FormatArg> arguments);

template <typename Value>
FormatArg toFormatArg(const Value& value) {
    if constexpr (std::is_same_v<Value, bool>) {
        return static_cast<int64_t>(value ? 1 : 0);
    } else if constexpr (std::is_integral_v<Value>) {
        if constexpr (std::is_unsigned_v<Value> && sizeof(Value) >= sizeof(int64_t)) {
            return value > static_cast<Value>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
        } else {
            return static_cast<int64_t>(value);
        }
    } else if constexpr (std::is_floating_point_v<Value>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_same_v<Value, FormatArg>) {
        return value;
    } else {
        return std::string(std::string_view(value));
    }
}

template <typename... Values>
std::vector<FormatArg> formatArgs(const Values&... values) {
    return std::vector<FormatArg>{toFormatArg(values)...};
}

}  // namespace quarn
