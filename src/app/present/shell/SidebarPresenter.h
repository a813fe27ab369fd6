// The sidebar's sections and rows: which tabs it lists, in which order, with
// which texts and symbols.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/present/shell/Tab.h"
#include "app/present/common/Tint.h"

namespace quarn {

struct SidebarRow {
    Tab tab = Tab::now;                   // the tab the row selects
    std::string title;                    // looked-up title
    std::optional<std::string> subtitle;  // looked-up subtitle; absent for a plain row
    std::string icon;                     // symbol name
    Tint iconTint = Tint::accent;         // colour of the symbol
};

struct SidebarSection {
    std::string header;            // looked-up section header
    std::vector<SidebarRow> rows;  // in display order
};

class SidebarPresenter {
public:
    // "Diagnose" with the nine page tabs, then "Configure" with Settings.
    static std::vector<SidebarSection> sections();
};

}  // namespace quarn
