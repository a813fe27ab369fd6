#include "platform/SystemUsers.h"

#include <charconv>
#include <optional>

#include "platform/TextUtil.h"

namespace quarn {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The value of a "NAME value" line when NAME is `name`.
std::optional<std::string_view> settingValue(std::string_view line, std::string_view name) {
    line = text::trim(line);
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || !isBlank(line[name.size()])) {
        return std::nullopt;
    }
    return text::trim(line.substr(name.size()));
}

std::optional<uint32_t> decimal(std::string_view text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

SystemUsers SystemUsers::fromLoginDefs(std::string_view contents) {
    uint32_t firstRegular = defaultFirstRegularUID;
    for (const std::string_view line : text::split(contents, '\n')) {
        if (text::trim(line).starts_with('#')) continue;
        const auto value = settingValue(line, "UID_MIN");
        if (!value) continue;
        // A later setting overrides an earlier one, as in the tools that read the file.
        if (const auto number = decimal(*value); number && *number >= 1) firstRegular = *number;
    }
    return SystemUsers{firstRegular - 1};
}

}  // namespace quarn
