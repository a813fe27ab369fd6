/*
 * Builds the sidebar from tab::allCases. Every tab but settings goes under Diagnose, in that
 * order; settings alone goes under Configure, without a subtitle.
 */
#include "app/present/shell/SidebarPresenter.h"

#include "kit/text/L10n.h"

namespace quarn {

std::vector<SidebarSection> SidebarPresenter::sections() {
    SidebarSection diagnose{T("Diagnose"), {}};
    for (Tab tab : tab::allCases) {
        // Skipped here so settings appears only once, under Configure.
        if (tab == Tab::settings) continue;
        diagnose.rows.push_back({tab, tab::title(tab), tab::subtitle(tab), std::string(tab::icon(tab)), Tint::accent});
    }
    SidebarSection configure{T("Configure"), {}};
    configure.rows.push_back({Tab::settings, T("Settings"), std::nullopt, "gearshape", Tint::accent});
    return {diagnose, configure};
}

}  // namespace quarn
