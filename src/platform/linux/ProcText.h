// Small readers shared by the /proc parsers.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace quarn::proc {

// A whole token as a number; absent when any of it does not read.
template <typename Number>
std::optional<Number> number(std::string_view token) {
    Number value{};
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size()) return std::nullopt;
    return value;
}

// A kB figure of the kernel as bytes; negative figures give 0, saturating.
inline int64_t kibToBytes(int64_t kib) {
    if (kib <= 0) return 0;
    if (kib > std::numeric_limits<int64_t>::max() / 1024) return std::numeric_limits<int64_t>::max();
    return kib * 1024;
}

template <typename Number>
Number saturatingAdd(Number a, Number b) {
    return a > std::numeric_limits<Number>::max() - b ? std::numeric_limits<Number>::max() : a + b;
}

}  // namespace quarn::proc
