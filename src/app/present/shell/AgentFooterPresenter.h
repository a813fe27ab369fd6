// The collector footer under the sidebar: whether the collector counts as
// running, and what the footer says about it. The menu-bar panel and the
// settings page use the same rule.
#pragma once

#include <optional>
#include <string>

#include "app/present/common/Tint.h"
#include "kit/control/AgentInstaller.h"

namespace quarn {

struct FooterContent {
    bool running = false;                 // the collector counts as running
    Tint dot = Tint::orange;              // green when running, else orange
    std::string title;                    // "Collector running" / "Collector not running"
    std::optional<std::string> lastWrite; // "Last write %@"; absent without a known last flush
};

class AgentFooterPresenter {
public:
    // A flush this recent (seconds) counts as a running collector.
    static constexpr double recentFlushSeconds = 180;
    // How often the footer is looked at again without a published change, ms.
    static constexpr int reevaluateIntervalMs = 30000;

    // True when the status says running, or when its last flush lies less
    // than 180 seconds before `now` (Unix seconds) and the collector has not
    // recorded a clean stop since. A flush stamped in the future says
    // nothing about a running collector (a clock was changed).
    static bool agentRunning(const std::optional<AgentInstaller::Status>& status, double now);
    // The same rule over the two fields it reads, for callers that hold
    // them apart from a status.
    static bool agentRunning(bool pidAnswers, const std::optional<int64_t>& lastFlush, double now,
                             const std::optional<int64_t>& lastStop = std::nullopt);
    static FooterContent present(const std::optional<AgentInstaller::Status>& status, double now);
};

}  // namespace quarn
