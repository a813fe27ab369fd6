/*
 * Turns the model's verdict, sample, app groups, incidents and collector status into the panel's
 * content in one present() call. The other functions are the pieces it uses, and each reads only
 * its arguments. The header borrows VerdictCardPresenter's symbol and tint, and the Used chip
 * borrows MenuBarLabelPresenter's percent, so panel, card and label agree. The same now value
 * drives both today's pressure count and the collector check.
 */
#include "app/present/menubar/MenuBarPanelPresenter.h"

#include <algorithm>
#include <cmath>

#include "app/present/shell/AgentFooterPresenter.h"
#include "app/present/menubar/MenuBarLabelPresenter.h"
#include "app/present/common/OutsideText.h"
#include "app/present/common/VerdictCardPresenter.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "platform/LocalTime.h"

namespace quarn {
namespace {

// Below this share of the total, available memory is drawn in orange.
constexpr double lowAvailableRatio = 0.08;

}  // namespace

// The panel's header shows the same symbol and colour as the verdict card.
std::string MenuBarPanelPresenter::icon(const std::optional<Verdict>& verdict) {
    return VerdictCardPresenter::levelIcon(verdict);
}

Tint MenuBarPanelPresenter::color(const std::optional<Verdict>& verdict) { return VerdictCardPresenter::levelTint(verdict); }

std::vector<ChipContent> MenuBarPanelPresenter::chips(const MachineSample& machine) {
    // memAvailable is used when positive; otherwise free, speculative and cached memory are summed
    // as the estimate.
    const int64_t available =
        machine.memAvailable > 0 ? machine.memAvailable : machine.memFree + machine.memSpeculative + machine.memCached;
    // An unknown total counts as low. Otherwise the threshold is below 8 %: 1 GiB available of 16
    // GiB is 6.25 %, which is orange.
    const bool low = machine.memTotal < 1 ||
                     static_cast<double>(available) / static_cast<double>(machine.memTotal) < lowAvailableRatio;
    return {
        {T("Available"), Fmt::bytes(available), low ? Tint::orange : Tint::green},
        {T("Used"), std::to_string(MenuBarLabelPresenter::usedPercent(machine)) + "%", Tint::primary},
        {"swap", machine.hasSwap() ? Fmt::bytes(machine.swapUsed) : T("None"), Tint::primary},
        {"CPU", Fmt::percent(machine.cpuBusy), Tint::primary},
    };
}

std::optional<std::string> MenuBarPanelPresenter::pressureLine(const std::vector<Incident>& incidents, double now) {
    // now is floored to whole seconds before the local midnight is looked up. When no midnight can
    // be found, no line is shown.
    const auto midnight = localtime::startOfDay(static_cast<int64_t>(std::floor(now)));
    if (!midnight) return std::nullopt;
    int64_t count = 0;
    int64_t longest = 0;
    for (const Incident& incident : incidents) {
        // Incidents that began before midnight are skipped even if they ran into today. longest is
        // the largest minutes value among the rest, starting from 0.
        if (incident.start < *midnight) continue;
        ++count;
        longest = std::max(longest, incident.minutes);
    }
    if (count == 0) return std::nullopt;
    // The singular and plural texts are separate lookups, chosen by the count.
    if (count == 1) return T("%d memory-pressure event today, longest %d min", count, longest);
    return T("%d memory-pressure events today, longest %d min", count, longest);
}

std::vector<MenuBarGroupRow> MenuBarPanelPresenter::groupRows(const std::vector<AppGroup>& groups) {
    std::vector<MenuBarGroupRow> rows;
    for (const AppGroup& group : groups) {
        // Stops after maxGroups rows and takes the groups in the order given, so the caller's
        // ordering decides which four appear.
        if (rows.size() == maxGroups) break;
        MenuBarGroupRow row{group.id, outside_text::line(group.name), std::nullopt,
                            Fmt::bytes(group.footprint + group.rssFallback)};
        // A single-process group gets no count; three processes give "×3".
        if (group.processes.size() >= 2) row.count = "\u00D7" + std::to_string(group.processes.size());
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only the update button carries a tooltip. Quit comes last.
std::vector<MenuBarButton> MenuBarPanelPresenter::buttons() {
    return {
        {MenuCommand::openPanel, T("Open panel"), "macwindow", std::nullopt},
        {MenuCommand::deepScan, T("Deep scan"), "wand.and.stars", std::nullopt},
        {MenuCommand::checkForUpdates, T("Update"), "arrow.triangle.2.circlepath", T("Check for updates")},
        {MenuCommand::quit, T("Quit"), "power", std::nullopt},
    };
}

MenuBarPanelContent MenuBarPanelPresenter::present(const MenuBarPanelInput& input) {
    MenuBarPanelContent content;
    content.icon = icon(input.verdict);
    content.color = color(input.verdict);
    content.headline = input.verdict ? input.verdict->headline : T("Sampling…");
    // Only the first detail line is shown, and only when the verdict has one.
    if (input.verdict && !input.verdict->details.empty()) {
        content.detail = outside_text::line(input.verdict->details.front());
    }
    if (input.machine) {
        content.showsMemory = true;
        content.chips = chips(*input.machine);
        // Uses the same sum as the Used percent, so the tooltip spells out that chip as used bytes
        // over total bytes.
        content.usedHelp = Fmt::bytes(input.machine->memApp + input.machine->memWired + input.machine->memCompressed) +
                           " / " + Fmt::bytes(input.machine->memTotal);
    }
    content.groups = groupRows(input.groups);
    // The placeholder shows whenever there are no groups, even when a machine sample exists.
    if (content.groups.empty()) content.groupsPlaceholder = T("Sampling…");
    content.pressureLine = pressureLine(input.incidents, input.now);
    content.buttons = buttons();
    content.agentRunning = AgentFooterPresenter::agentRunning(input.agentStatus, input.now);
    // The dot and the title both follow the single AgentFooterPresenter check made at input.now.
    content.footerDot = content.agentRunning ? Tint::green : Tint::orange;
    content.footerTitle = content.agentRunning ? T("Collector running") : T("Collector not running");
    content.footerNote = T("Local · no upload");
    return content;
}

}  // namespace quarn
