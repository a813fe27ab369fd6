// Explanations of well-known processes, in English and Simplified Chinese.
// The table ships with the program (no file, not user-editable); the group
// inspector shows the fact that fits a process or app under its title.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

// An explanation of a known process.
struct ProcessFact {
    std::string summary;  // the explanation, in the active language
    std::string source;   // where it comes from: always the localised "Rule"

    friend bool operator==(const ProcessFact&, const ProcessFact&) = default;
};

class Knowledge {
public:
    struct Rule {
        std::string_view pattern;  // process name, name prefix or bundle-identifier part
        std::string_view en;       // English summary
        std::string_view zh;       // Simplified Chinese summary
    };

    // The rule table; its order decides ties.
    static std::span<const Rule> rules();

    // The fact of the first step that finds a rule: a pattern inside the
    // bundle identifier (table order), a pattern equal to the name, the
    // longest pattern that begins the name, then the first pattern that
    // begins the path's last component when that differs from the name.
    static std::optional<ProcessFact> fact(std::string_view name,
                                           std::optional<std::string_view> bundleID = std::nullopt,
                                           std::optional<std::string_view> path = std::nullopt);
};

}  // namespace quarn
