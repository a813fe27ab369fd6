// Localisation: every user-facing text is written in English and looked up
// in the English-to-Simplified-Chinese table at the point of use; format
// arguments are applied after the lookup.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/text/TextFormat.h"

namespace quarn {

class UserDefaults;

enum class AppLanguage { english, chinese, system };

namespace app_language {
inline constexpr std::array<AppLanguage, 3> allCases{AppLanguage::english, AppLanguage::chinese, AppLanguage::system};
// "en", "zh-Hans", "system"
std::string_view rawValue(AppLanguage language);
std::optional<AppLanguage> fromRaw(std::string_view raw);
// Fixed labels, not looked up: "English", "简体中文", "跟随系统 / System".
std::string_view label(AppLanguage language);
}  // namespace app_language

class L10n {
public:
    static constexpr const char* defaultsKey = "QuarnLanguage";
    static constexpr const char* legacyDefaultsKey = "WendrillLanguage";
    static constexpr const char* legacySuiteName = "com.wendrill.app";

    static AppLanguage language();
    static AppLanguage resolved();
    static bool isChinese() { return resolved() == AppLanguage::chinese; }

    // Reads the choice from `defaults` (carrying over the earlier product's
    // setting once) and applies it without storing it again. `legacySuite`
    // is the earlier product's domain; null when it cannot be opened.
    static void configure(UserDefaults& defaults, UserDefaults* legacySuite);
    // The same with the earlier product's suite opened from the user's settings.
    static void configure(UserDefaults& defaults);

    // Applies a choice; with `persist` stores it under defaultsKey in `store`
    // (the standard user defaults when none is given). `preferred` is the
    // user's language list, used for `system` (the platform's list when absent).
    static void setLanguage(AppLanguage choice, bool persist, UserDefaults* store = nullptr,
                            const std::optional<std::vector<std::string>>& preferred = std::nullopt);

    // The text in the active language.
    static std::string t(std::string_view key);
    // The looked-up format with the arguments applied; with no arguments the
    // looked-up text is returned unformatted.
    static std::string t(std::string_view key, std::span<const FormatArg> arguments);
    template <typename... Values>
    static std::string tf(std::string_view key, const Values&... values) {
        const auto arguments = formatArgs(values...);
        return t(key, arguments);
    }

    // The English-to-Chinese table, built on first use.
    static const std::unordered_map<std::string_view, std::string_view>& chinese();
};

inline std::string T(std::string_view key) { return L10n::t(key); }
template <typename First, typename... Rest>
std::string T(std::string_view key, const First& first, const Rest&... rest) {
    return L10n::tf(key, first, rest...);
}

}  // namespace quarn
