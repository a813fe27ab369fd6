/*
 * Builds the roster page's values: column widths, search filtering, the cells of each row, the
 * context menu and the quit confirmation. filtered runs matches on each group, and cells turns one
 * group into display strings. quitTargets narrows a group's members through the manage check and
 * the batch-stop rules; contextMenu and quitAlert both count those targets, so the menu and the
 * alert agree on the number. Every method is static and keeps no state between calls.
 */
#include "app/present/now/NowPresenter.h"

#include <QString>

#include "app/model/ActionRules.h"
#include "app/present/common/OutsideText.h"
#include "app/present/common/TextSearch.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

using text_search::containsIgnoringCase;

// Each entry is header, minimum, ideal and maximum width; only the App column has no maximum, so
// only it can grow without limit.
std::vector<RosterColumn> NowPresenter::columns() {
    return {
        {T("App"), 190, 240, std::nullopt},
        {T("Memory"), 88, 96, 120},
        // Wide enough at first for an estimate of a busy group, "~999.9%",
        // in the figure font of this platform.
        {"CPU", 62, 82, 90},
        {T("Procs"), 52, 52, 52},
        {T("Longest running"), 88, 100, 120},
        // Wide enough for the widest owner badge, "User service".
        {T("Owner"), 84, 84, 84},
    };
}

bool NowPresenter::matches(const AppGroup& group, const std::string& query) {
    if (query.empty()) return true;
    const QString needle = QString::fromStdString(query);
    if (containsIgnoringCase(group.name, needle)) return true;
    // A group matches through any member's name even when its own name does not: the query
    // "helper" keeps a group named "Browser" whose member is "browser-helper".
    for (const auto& process : group.processes) {
        if (containsIgnoringCase(process.sample.name, needle)) return true;
    }
    return false;
}

std::vector<AppGroup> NowPresenter::filtered(const std::vector<AppGroup>& groups, const std::string& query) {
    // An empty query returns a copy of the whole list and skips the per-group checks; otherwise
    // the kept groups stay in input order.
    if (query.empty()) return groups;
    std::vector<AppGroup> kept;
    for (const auto& group : groups) {
        if (matches(group, query)) kept.push_back(group);
    }
    return kept;
}

std::string NowPresenter::kindSymbol(Attribution::Kind kind) {
    switch (kind) {
        case Attribution::Kind::app: return "app.fill";
        case Attribution::Kind::agent: return "bolt.horizontal.circle";
        case Attribution::Kind::daemon: return "gearshape.2";
        case Attribution::Kind::system: return "apple.logo";
        case Attribution::Kind::unknown: return "questionmark.circle";
    }
    // Reached only for a value outside the listed kinds, since the switch has no default.
    return "questionmark.circle";
}

RosterCells NowPresenter::cells(const AppGroup& group, double now,
                                   const std::unordered_map<std::string, std::string>& appIcons) {
    RosterCells cells;
    cells.id = group.id;
    cells.kindSymbol = kindSymbol(group.kind);
    if (group.kind == Attribution::Kind::app) {
        // An empty icon string counts as no icon, so the row keeps its kind symbol.
        if (const auto icon = appIcons.find(group.id); icon != appIcons.end() && !icon->second.empty()) {
            cells.appIcon = icon->second;
        }
    }
    cells.name = outside_text::line(group.name);
    // A single process gets no count text: 3 processes give "×3", and 1 gives nothing.
    if (group.processCount() >= 2) cells.countText = "\u00d7" + std::to_string(group.processCount());
    cells.memoryText = Fmt::bytes(group.memory());
    // An rssFallback of 1 or more marks the memory figure as approximate.
    cells.memoryApproximate = group.rssFallback >= 1;
    cells.cpuText = group.cpuDisplay();
    // The tint follows the text: when cpuDisplay yields the em dash, the cell is dimmed to
    // secondary.
    cells.cpuTint = cells.cpuText == Fmt::emDash ? Tint::secondary : Tint::primary;
    cells.processCountText = std::to_string(group.processCount());
    cells.longestRunningText = Fmt::uptime(group.oldestStart, now);
    cells.kind = group.kind;
    return cells;
}

std::vector<EnrichedProcess> NowPresenter::manageable(const AppGroup& group, const ManageCheck& canManage) {
    std::vector<EnrichedProcess> result;
    for (const auto& process : group.processes) {
        if (canManage(process.sample)) result.push_back(process);
    }
    return result;
}

std::vector<EnrichedProcess> NowPresenter::quitTargets(const AppGroup& group, const ManageCheck& canManage,
                                                          std::optional<int32_t> collectorPid) {
    // When the group offers no batch stop, no member is a target, whatever the manage check says.
    if (!action_rules::offersBatchStop(group)) return {};
    std::vector<EnrichedProcess> result;
    for (const auto& process : group.processes) {
        // A member needs both the manage check and the batch rule, which also receives
        // collectorPid.
        if (canManage(process.sample) && action_rules::batchMayStop(process, collectorPid)) result.push_back(process);
    }
    return result;
}

std::optional<RosterMenu> NowPresenter::contextMenu(const std::vector<AppGroup>& groups,
                                                       const std::vector<std::string>& ids,
                                                       const ManageCheck& canManage,
                                                       std::optional<int32_t> collectorPid) {
    // Only the first selected id decides the menu; the rest are ignored.
    if (ids.empty()) return std::nullopt;
    const std::string& id = ids.front();
    for (const auto& group : groups) {
        // The first group with that id wins.
        if (group.id != id) continue;
        const auto count = static_cast<int64_t>(quitTargets(group, canManage, collectorPid).size());
        RosterMenu menu;
        menu.group = group;
        menu.quitText = count == 1 ? T("Quit app (%d process)", count) : T("Quit app (%d processes)", count);
        // A single target leaves the entry visible but disabled, e.g. "Quit app (1 process)"; zero
        // targets disable it too.
        menu.quitEnabled = count >= 2;
        menu.revealText = T("Show in File Manager");
        menu.revealPath = group.bundlePath;
        return menu;
    }
    return std::nullopt;
}

QuitAlert NowPresenter::quitAlert(const std::optional<AppGroup>& target, const ManageCheck& canManage,
                                     std::optional<int32_t> collectorPid) {
    QuitAlert alert;
    alert.confirmText = T("Quit");
    alert.cancelText = T("Cancel");
    // Without a target the alert gets the generic title, no message and no targets.
    if (!target) {
        alert.title = T("Quit %@?", T("app"));
        return alert;
    }
    alert.title = T("Quit %@?", outside_text::line(target->name));
    // The targets come from the group copy handed in, so they match the count used in the message
    // below.
    alert.targets = quitTargets(*target, canManage, collectorPid);
    // The whole group's memory: what the user sees in the table, helpers and
    // processes we may not stop included.
    const auto count = static_cast<int64_t>(alert.targets.size());
    const std::string memory = Fmt::bytes(target->memory());
    if (target->kind == Attribution::Kind::app) {
        // A count of 1 takes the singular text; any other count, zero included, takes the plural.
        alert.message =
            count == 1
                ? T("This stops %d process (%@ in total, helpers included). Other apps are not affected.", count, memory)
                : T("This stops %d processes (%@ in total, helpers included). Other apps are not affected.", count,
                    memory);
    } else {
        // A group named after a job or a program name may hold processes
        // of other programs; nothing is promised about them.
        alert.message = count == 1 ? T("This stops %d process (%@ in total).", count, memory)
                                   : T("This stops %d processes (%@ in total).", count, memory);
    }
    return alert;
}

// Fixed looked-up texts; only updatedText fills a placeholder.
std::string NowPresenter::updatedText(const std::string& timeOfDay) { return T("Updated %@", timeOfDay); }
std::string NowPresenter::searchPrompt() { return T("Search apps or processes"); }
std::string NowPresenter::deepScanText() { return T("Deep scan"); }
std::string NowPresenter::deepScanHelp() {
    return T("Reads open files to refine attribution (e.g. a virtual machine by its disk image)");
}
std::string NowPresenter::emptySelectionText() { return T("Select an app for details"); }

}  // namespace quarn
