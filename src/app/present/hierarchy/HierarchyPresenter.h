// Texts, symbols and colours of the process tree page: its header, the
// search prompt and one row per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/present/common/Tint.h"
#include "kit/model/Attribution.h"
#include "kit/model/EnrichedProcess.h"

namespace quarn {

struct KindSymbol {
    std::string symbol;        // symbol name of the kind's icon
    Tint tint = Tint::orange;  // its colour

    friend bool operator==(const KindSymbol&, const KindSymbol&) = default;
};

struct HierarchyRowTexts {
    KindSymbol icon;                 // the owner kind's symbol and colour
    std::optional<std::string> appIcon;  // the owning app's own icon (theme name or file), drawn instead of the symbol
    std::string name;                // the process name as it stands
    bool paused = false;             // the "Paused" badge is shown (stopped process)
    std::string badge;               // "Paused", looked up
    std::string subtitle;            // "pid %d · %@ · %@": PID, owner, kind label
    std::string memoryText;          // Fmt.bytes of footprint, else RSS; "—" without either
    std::string cpuText;             // Fmt.percent above 0, else "—"
    Tint cpuTint = Tint::secondary;  // primary above 0

    friend bool operator==(const HierarchyRowTexts&, const HierarchyRowTexts&) = default;
};

class HierarchyPresenter {
public:
    static std::string title();
    static std::string subtitle();
    // "%d processes" with the sample's process count, not the rows shown.
    static std::string countText(int64_t processCount);
    static std::string searchPrompt();

    // app teal, agent purple, daemon blue, system secondary, unknown orange.
    static KindSymbol kindSymbol(Attribution::Kind kind);
    // `appIcons` maps app group ids to the icons of their desktop entries.
    static HierarchyRowTexts row(const EnrichedProcess& process,
                                 const std::unordered_map<std::string, std::string>& appIcons = {});
};

}  // namespace quarn
