#include "platform/SystemUsers.h"

#include <charconv>
#include <optional>

namespace quarn {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The value of a "NAME value" line when NAME is `name`.
std::optional<std::string_view> settingValue(std::string_view line, std::string_view name) {
    line = trimmed(line);
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || !isBlank(line[name.size()])) {
        return std::nullopt;
    }
    return trimmed(line.substr(name.size()));
}

std::optional<uint32_t> decimal(std::string_view text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

SystemUsers SystemUsers::fromLoginDefs(std::string_view text) {
    uint32_t firstRegular = defaultFirstRegularUID;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (trimmed(line).starts_with('#')) continue;
        const auto value = settingValue(line, "UID_MIN");
        if (!value) continue;
        // A later setting overrides an earlier one, as in the tools that read the file.
        if (const auto number = decimal(*value); number && *number >= 1) firstRegular = *number;
    }
    return SystemUsers{firstRegular - 1};
}

}  // namespace quarn
