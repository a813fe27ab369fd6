/*
 * Converts advice levels to and from their raw names and to localized labels, and renders an
 * advice's explanation in the language in use. fromRaw finds a level by comparing each raw name,
 * so it stays the inverse of rawValue.
 */
#include "kit/disk/DiskAdvice.h"

#include "kit/text/L10n.h"

namespace quarn {

std::string DiskAdvice::localizedDetail() const {
    // With no key, the stored detail is shown as it stands; otherwise the text is looked up again
    // each call, so it follows a language switch.
    if (detailKey.empty()) return detail;
    const std::vector<FormatArg> arguments(detailArguments.begin(), detailArguments.end());
    return L10n::t(detailKey, arguments);
}

}  // namespace quarn

namespace quarn::disk_advice_level {

std::string_view rawValue(DiskAdvice::Level level) {
    switch (level) {
        case DiskAdvice::Level::safe: return "safe";
        case DiskAdvice::Level::review: return "review";
        case DiskAdvice::Level::keep: return "keep";
    }
    // Reached only for a value outside the three cases.
    return "review";
}

std::optional<DiskAdvice::Level> fromRaw(std::string_view raw) {
    // Exact match: "Safe" gives nullopt.
    for (auto level : allCases) {
        if (rawValue(level) == raw) return level;
    }
    return std::nullopt;
}

std::string label(DiskAdvice::Level level) {
    switch (level) {
        case DiskAdvice::Level::safe: return T("Safe to delete");
        case DiskAdvice::Level::review: return T("Check first");
        case DiskAdvice::Level::keep: return T("Keep");
    }
    return T("Check first");
}

}  // namespace quarn::disk_advice_level
