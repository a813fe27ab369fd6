/*
 * Decides whether the collector counts as running and builds the footer from that decision. The
 * status overload unpacks an installer status into the field overload, which holds the whole rule.
 * present goes through the status overload, so its dot, title and running flag always agree with
 * that rule.
 */
#include "app/present/shell/AgentFooterPresenter.h"

#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

bool AgentFooterPresenter::agentRunning(const std::optional<AgentInstaller::Status>& status, double now) {
    // With no status at all nothing is known, so the collector counts as stopped.
    if (!status) return false;
    return agentRunning(status->running, status->lastFlush, now, status->lastStop);
}

bool AgentFooterPresenter::agentRunning(bool pidAnswers, const std::optional<int64_t>& lastFlush, double now,
                                   const std::optional<int64_t>& lastStop) {
    if (pidAnswers) return true;
    if (!lastFlush) return false;
    // A collector that said it stopped after its last write is not running,
    // however recent that write ("Stop and remove" just ended it).
    if (lastStop && *lastStop >= *lastFlush) return false;
    const double age = now - static_cast<double>(*lastFlush);
    // Example: flush at 1000, now 1100 gives age 100, running; now 1180 gives 180, not below the
    // limit, stopped; now 990 gives −10, a future stamp, stopped.
    return age >= 0 && age < recentFlushSeconds;
}

FooterContent AgentFooterPresenter::present(const std::optional<AgentInstaller::Status>& status, double now) {
    FooterContent content;
    content.running = agentRunning(status, now);
    content.dot = content.running ? Tint::green : Tint::orange;
    content.title = content.running ? T("Collector running") : T("Collector not running");
    // The last-write line depends only on a known flush, so it also shows when the collector
    // counts as stopped, for example after a clean stop.
    if (status && status->lastFlush) content.lastWrite = T("Last write %@", Fmt::relative(*status->lastFlush, now));
    return content;
}

}  // namespace quarn
