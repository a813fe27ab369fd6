// One card of the suspicious-process board: the finding's texts in its
// severity colour, the batch button (stop all manageable processes, or the
// parents of zombies), the zombie note and one row per listed process; and
// the page's own texts around the cards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/process/ManageCheck.h"
#include "app/present/common/Tint.h"
#include "kit/analysis/Suspicion.h"

namespace quarn {

struct SuspicionRowTexts {
    ProcKey key;                    // the row identity
    std::string pidText;            // the PID in decimal, not looked up
    std::string name;               // the process name as it stands
    std::string parentText;         // "parent %d" for a zombie, else empty
    std::string memoryText;         // footprint, else RSS; "—" without either
    bool manageable = false;        // a stop button and menu; else the lock symbol
    std::string help;               // "Stop this process", or the lock's reason

    friend bool operator==(const SuspicionRowTexts&, const SuspicionRowTexts&) = default;
};

struct SuspicionBatch {
    std::string text;                        // "Stop all (%d)" or "Stop parent (%d)"
    std::string help;                        // hover help of the button
    std::vector<EnrichedProcess> processes;  // what the batch would stop
    std::string verb;                        // "Stop" or "Stop parent", looked up
};

struct SuspicionCardContent {
    Tint severityTint = Tint::secondary;   // bar, badge text and badge fill
    std::string rule;                      // the finding's rule name, as it stands
    std::string title;
    std::string detail;
    std::string memoryText;                // empty when the finding has no memory
    std::optional<SuspicionBatch> batch;   // none: no batch button
    std::string zombieNote;                // only on the zombie card
    std::vector<SuspicionRowTexts> rows;   // the visible processes
    std::string toggleText;                // "Show all %d" / "Collapse"; empty below 7 processes
};

class SuspicionCardPresenter {
public:
    // Rows listed while a card is collapsed.
    static constexpr std::size_t collapsedRows = 6;

    // Orange for severity 1, red for 2, secondary otherwise.
    static Tint severityTint(int64_t severity);
    // The zombie rule's finding, known by its id so that a language change
    // does not lose it.
    static bool isZombieCard(const Suspicion& item);
    // The finding's processes that a batch stop takes, in its order:
    // manageable, not the system's and not the collector (`collectorPid`).
    static std::vector<EnrichedProcess> manageable(const Suspicion& item, const ManageCheck& canManage,
                                                   std::optional<int32_t> collectorPid = std::nullopt);
    // The distinct parents (PID above 1) found in the live map that a batch
    // stop takes, by PID.
    static std::vector<EnrichedProcess> parents(const Suspicion& item,
                                                const std::unordered_map<int32_t, EnrichedProcess>& byPid,
                                                const ManageCheck& canManage,
                                                std::optional<int32_t> collectorPid = std::nullopt);
    static SuspicionRowTexts row(const EnrichedProcess& process, const ManageCheck& canManage);
    static SuspicionCardContent content(const Suspicion& item, bool expanded,
                                        const std::unordered_map<int32_t, EnrichedProcess>& byPid,
                                        const ManageCheck& canManage,
                                        std::optional<int32_t> collectorPid = std::nullopt);

    // Whether two contents draw the same card: every text, tint and row and
    // the batch button's texts. The batch's process records may differ (their
    // figures move with every live sample) without anything drawn changing.
    static bool drawsSame(const SuspicionCardContent& a, const SuspicionCardContent& b);

    // The page around the cards.
    static std::string rulesCaption();
    static std::string rescanText();
    static std::string emptyIcon();
    static std::string emptyTitle();
    static std::string emptyMessage();
};

}  // namespace quarn
