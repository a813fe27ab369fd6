/*
 * Supplies the process tree page's fixed texts and the texts of one row per EnrichedProcess. row
 * maps the owner kind to a symbol and colour through kindSymbol, uses the app's own icon when the
 * map holds a non-empty entry for its group key, and builds the subtitle and the memory and CPU
 * figures.
 */
#include "app/present/hierarchy/HierarchyPresenter.h"

#include "app/present/common/OutsideText.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

std::string HierarchyPresenter::title() { return T("Process hierarchy"); }

std::string HierarchyPresenter::subtitle() {
    return T("Parent, child, and helper processes — expand to see who owns whom.");
}

std::string HierarchyPresenter::countText(int64_t processCount) {
    // The singular form is used only for exactly one process.
    return processCount == 1 ? T("%d process", processCount) : T("%d processes", processCount);
}

std::string HierarchyPresenter::searchPrompt() { return T("Search processes"); }

KindSymbol HierarchyPresenter::kindSymbol(Attribution::Kind kind) {
    switch (kind) {
        case Attribution::Kind::app: return {"app", Tint::teal};
        case Attribution::Kind::agent: return {"bolt.horizontal.circle", Tint::purple};
        case Attribution::Kind::daemon: return {"gearshape.2", Tint::blue};
        case Attribution::Kind::system: return {"apple.logo", Tint::secondary};
        case Attribution::Kind::unknown: return {"questionmark.circle", Tint::orange};
    }
    // Reached only for a value outside the listed kinds, which then looks like an unknown owner.
    return {"questionmark.circle", Tint::orange};
}

HierarchyRowTexts HierarchyPresenter::row(const EnrichedProcess& process,
                                          const std::unordered_map<std::string, std::string>& appIcons) {
    HierarchyRowTexts texts;
    texts.icon = kindSymbol(process.attribution.kind);
    // Only app rows look up an icon, and an empty entry counts as none.
    if (process.attribution.kind == Attribution::Kind::app) {
        const auto icon = appIcons.find(process.attribution.groupKey());
        if (icon != appIcons.end() && !icon->second.empty()) texts.appIcon = icon->second;
    }
    texts.name = outside_text::line(process.sample.name);
    texts.paused = process.isStopped();
    // The badge text is always filled; paused decides whether the view shows it.
    texts.badge = T("Paused");
    // The pattern is a layout of figures, not a sentence: only the kind label is translated.
    texts.subtitle = "pid " + std::to_string(process.pid()) + " · " + outside_text::line(process.attribution.display) +
                     " · " +
                     attribution_kind::label(process.attribution.kind);
    texts.memoryText = Fmt::bytes(process.memory());
    // Zero CPU shows a dash in the secondary tint.
    const bool busy = process.cpuPercent() > 0;
    texts.cpuText = busy ? Fmt::percent(process.cpuPercent()) : "—";
    texts.cpuTint = busy ? Tint::primary : Tint::secondary;
    return texts;
}

}  // namespace quarn
