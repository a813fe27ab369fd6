// A value bound to a statement parameter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quarn {

struct SQLValue {
    // Exactly one of: NULL, a 64-bit integer, a double, a text.
    std::variant<std::monostate, int64_t, double, std::string> value;

    static SQLValue null() { return {}; }
    static SQLValue integer(int64_t v) { return {v}; }
    static SQLValue integer(int32_t v) { return {int64_t{v}}; }
    static SQLValue integer(uint32_t v) { return {int64_t{v}}; }
    static SQLValue real(double v) { return {v}; }
    static SQLValue text(std::string v) { return {std::move(v)}; }

    static SQLValue optInt(const std::optional<int64_t>& v) { return v ? integer(*v) : null(); }
    static SQLValue optDouble(const std::optional<double>& v) { return v ? real(*v) : null(); }
    static SQLValue optText(const std::optional<std::string>& v) { return v ? text(*v) : null(); }

    bool isNull() const { return std::holds_alternative<std::monostate>(value); }
};

}  // namespace quarn
