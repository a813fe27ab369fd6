/*
 * Builds the group inspector's texts from one app group: name, four chips, a known fact, the
 * bundle path, capped evidence and one row per process. The quit button and its count come from
 * NowPresenter::quitTargets, so the inspector counts the same targets that function yields for the
 * given manage check and collector PID.
 */
#include "app/present/now/GroupDetailPresenter.h"

#include "app/present/common/OutsideText.h"
#include "app/present/now/NowPresenter.h"
#include "kit/attribution/Knowledge.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

namespace {

// Only the first process of the group is looked up, so an empty group has no fact.
std::optional<std::string> factOf(const AppGroup& group) {
    if (group.processes.empty()) return std::nullopt;
    const EnrichedProcess& first = group.processes.front();
    std::optional<std::string_view> path;
    // The view points into the group's own path string, which outlives the synchronous lookup
    // below.
    if (first.sample.path) path = *first.sample.path;
    const auto fact = Knowledge::fact(first.sample.name, first.attribution.key, path);
    if (!fact) return std::nullopt;
    return fact->summary;
}

}  // namespace

Tint GroupDetailPresenter::memoryTint(int64_t bytes) {
    // Only values strictly above memoryWarningBytes turn orange; an equal value stays primary.
    return bytes > memoryWarningBytes ? Tint::orange : Tint::primary;
}

GroupInspectorTexts GroupDetailPresenter::texts(const AppGroup& group, double now, const ManageCheck& canManage,
                                                   std::optional<int32_t> collectorPid) {
    GroupInspectorTexts texts;
    texts.name = outside_text::line(group.name);
    texts.kind = group.kind;
    const auto manageable =
        static_cast<int64_t>(NowPresenter::quitTargets(group, canManage, collectorPid).size());
    // The button shows only when at least two manageable processes exist; the help text states
    // that same count.
    texts.showQuitButton = manageable >= 2;
    texts.quitText = T("Quit app");
    texts.quitHelp = T("Stop all %d processes of this app (helpers included)", manageable);
    texts.chips = {
        {T("Memory"), Fmt::bytes(group.memory()), memoryTint(group.memory())},
        {"CPU", group.cpuDisplay(), Tint::secondary},
        {T("Processes"), std::to_string(group.processCount()), Tint::secondary},
        {T("Longest running"), Fmt::uptime(group.oldestStart, now), Tint::secondary},
    };
    texts.fact = factOf(group);
    if (group.bundlePath) texts.bundlePath = outside_text::line(*group.bundlePath);
    texts.evidence = group.allEvidence();
    // Evidence is cut to its first evidenceLimit entries, in the order allEvidence returns them.
    if (texts.evidence.size() > evidenceLimit) texts.evidence.resize(evidenceLimit);
    texts.processesHeading = T("Processes (%d)", group.processCount());
    texts.rows.reserve(group.processes.size());
    // Rows follow the group's process order. Each row is built by ProcessRowPresenter with the
    // same now value as the uptime chip.
    for (const auto& process : group.processes) texts.rows.push_back(ProcessRowPresenter::texts(process, now));
    return texts;
}

}  // namespace quarn
