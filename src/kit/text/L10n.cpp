/*
 * Holds the language choice and its resolution in two process-wide atomics, reads and migrates the
 * stored choice, and translates English keys through a Chinese table built once from the
 * translation rows. Until configure or setLanguage runs, t returns keys unchanged, because both
 * atomics start as English, and setLanguage is the only writer of them. Formatted lookups
 * translate first and apply the arguments to the translated text.
 */
#include "kit/text/L10n.h"

#include <atomic>
#include <memory>

#include "kit/text/ChineseTable.h"
#include "platform/LocalTime.h"
#include "platform/TextUtil.h"
#include "platform/UserDefaults.h"

namespace quarn {
namespace {

// The choice as made, which may be system; resolvedLanguage is never system, only english or
// chinese, and is what t consults.
std::atomic<AppLanguage> chosenLanguage{AppLanguage::english};
std::atomic<AppLanguage> resolvedLanguage{AppLanguage::english};

}  // namespace

namespace app_language {

std::string_view rawValue(AppLanguage language) {
    switch (language) {
        case AppLanguage::english: return "en";
        case AppLanguage::chinese: return "zh-Hans";
        case AppLanguage::system: return "system";
    }
    // Reached only for a value outside the three enumerators.
    return "en";
}

std::optional<AppLanguage> fromRaw(std::string_view raw) {
    for (AppLanguage language : allCases) {
        // Exact, case-sensitive match; "EN" or an unknown raw value gives nullopt.
        if (rawValue(language) == raw) return language;
    }
    return std::nullopt;
}

std::string_view label(AppLanguage language) {
    switch (language) {
        case AppLanguage::english: return "English";
        case AppLanguage::chinese: return "简体中文";
        case AppLanguage::system: return "跟随系统 / System";
    }
    return "English";
}

}  // namespace app_language

AppLanguage L10n::language() { return chosenLanguage.load(); }
AppLanguage L10n::resolved() { return resolvedLanguage.load(); }

void L10n::configure(UserDefaults& defaults, UserDefaults* legacySuite) {
    // Migration runs only while the new key is absent; once copied, later launches find it and
    // skip this. The earlier product's suite is tried before the same legacy key in `defaults`
    // itself.
    if (!defaults.stringFor(defaultsKey)) {
        std::optional<std::string> legacy;
        if (legacySuite != nullptr) legacy = legacySuite->stringFor(legacyDefaultsKey);
        if (!legacy) legacy = defaults.stringFor(legacyDefaultsKey);
        if (legacy) defaults.set(defaultsKey, *legacy);
    }
    const auto stored = defaults.stringFor(defaultsKey).value_or("");
    // Anything but the exact raw values for Chinese and system, including "en" or an empty or
    // unknown string, means English.
    AppLanguage choice = AppLanguage::english;
    if (stored == "zh-Hans") choice = AppLanguage::chinese;
    else if (stored == "system") choice = AppLanguage::system;
    // persist is false: the stored value is applied as read and not written back.
    setLanguage(choice, false, &defaults);
}

void L10n::configure(UserDefaults& defaults) {
    // The suite may come back null, which the other overload accepts; the returned handle lives
    // only for this call.
    const auto legacySuite = UserDefaults::suite(legacySuiteName);
    configure(defaults, legacySuite.get());
}

void L10n::setLanguage(AppLanguage choice, bool persist, UserDefaults* store,
                       const std::optional<std::vector<std::string>>& preferred) {
    chosenLanguage.store(choice);
    AppLanguage resolvedChoice = choice;
    if (choice == AppLanguage::system) {
        const auto languages = preferred ? *preferred : preferredLanguages();
        // Only the first preferred language counts, lowercased and compared by prefix:
        // "zh-Hant-TW" or "ZH" resolve to Chinese, "en-GB" or an empty list to English.
        const std::string first = languages.empty() ? "en" : text::lowercased(languages.front());
        resolvedChoice = first.rfind("zh", 0) == 0 ? AppLanguage::chinese : AppLanguage::english;
    }
    resolvedLanguage.store(resolvedChoice);
    if (persist) {
        UserDefaults& target = store != nullptr ? *store : UserDefaults::standard();
        // The choice itself is stored, so "system" is kept rather than the language it resolved
        // to.
        target.set(defaultsKey, std::string(app_language::rawValue(choice)));
    }
}

const std::unordered_map<std::string_view, std::string_view>& L10n::chinese() {
    // A function-local static: built once, thread-safely, on first use.
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        const auto rows = chineseTranslations();
        map.reserve(rows.size());
        // The map holds views into the rows; emplace keeps the first row when an English key
        // repeats.
        for (const auto& [english, chineseText] : rows) map.emplace(english, chineseText);
        return map;
    }();
    return table;
}

std::string L10n::t(std::string_view key) {
    if (resolved() != AppLanguage::chinese) return std::string(key);
    const auto& table = chinese();
    const auto it = table.find(key);
    // A key missing from the table falls back to the English text.
    return std::string(it != table.end() ? it->second : key);
}

std::string L10n::t(std::string_view key, std::span<const FormatArg> arguments) {
    std::string format = t(key);
    // With no arguments the text skips formatText, so a "%%" in it stays doubled.
    if (arguments.empty()) return format;
    return formatText(format, arguments);
}

}  // namespace quarn
