/*
 * Builds the alert for stopping many processes at once from the processes and a verb that is
 * already translated. The title picks the singular or plural form by count. The message lists up
 * to listedNames names, counts the rest, and adds one line for the most common owner. fullMessage
 * adds how the stop is done after a blank line.
 */
#include "app/present/suspicious/BatchConfirmation.h"

#include <algorithm>
#include <cstdint>

#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

BatchConfirmation BatchConfirmation::make(const std::vector<EnrichedProcess>& processes, const std::string& verb) {
    const std::size_t count = processes.size();
    BatchConfirmation alert;
    alert.title = count == 1 ? T("%@ %d process?", verb, static_cast<int64_t>(count))
                             : T("%@ %d processes?", verb, static_cast<int64_t>(count));

    // The ideographic comma joins the names in every language.
    std::string message;
    // With 9 processes, 6 names are joined and " and 3 more" follows; with 6 or fewer there is no
    // tail.
    const std::size_t listed = std::min(count, listedNames);
    for (std::size_t i = 0; i < listed; ++i) {
        if (i > 0) message += "、";
        message += outside_text::line(processes[i].sample.name);
    }
    // Counts the processes that are not named above.
    if (count > listedNames) message += T(" and %d more", static_cast<int64_t>(count - listedNames));

    // Only the largest owner is named, and not "node": its many helpers say
    // nothing about where they came from.
    std::vector<std::pair<std::string, std::size_t>> owners;
    for (const auto& process : processes) {
        const std::string& owner = process.attribution.display;
        const auto found = std::find_if(owners.begin(), owners.end(), [&](const auto& o) { return o.first == owner; });
        if (found == owners.end()) {
            owners.emplace_back(owner, 1);
        } else {
            ++found->second;
        }
    }
    // Owners are counted in first-seen order, and the stable sort by count, largest first, keeps
    // the earliest owner first on ties.
    std::stable_sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // The top owner is named only with at least 2 processes. If the top owner is "node", no owner
    // is named, even when a second owner has many. No processes means no owner line.
    if (!owners.empty() && owners.front().second >= 2 && owners.front().first != "node") {
        message += "\n" + T("%d of them come from %@", static_cast<int64_t>(owners.front().second),
                            outside_text::line(owners.front().first));
    }

    alert.message = message;
    alert.fullMessage = message + "\n\n" + T("Sends SIGTERM first, waits 5 seconds, then SIGKILL for the rest.");
    alert.confirmText = T("Stop");
    alert.cancelText = T("Cancel");
    return alert;
}

}  // namespace quarn
