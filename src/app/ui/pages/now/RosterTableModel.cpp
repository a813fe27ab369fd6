/*
 * Describes the roster as a keyed table: each row is one RosterCells value keyed by its id, and
 * each column is a lambda that answers roles from those cells. Headers and widths come from
 * NowPresenter's column list by index, so that list and the Column enum must agree in order and
 * length. setGroups turns groups into cells and hands the whole set to setRows in one call.
 */
#include "app/ui/pages/now/RosterTableModel.h"

#include "app/ui/components/PlainText.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<RosterCells, std::string>;

constexpr Qt::Alignment leading = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;

// The roster's widths and bounds; the first column takes what the others leave.
ColumnSizing sizing(int column) {
    // at() throws for a column past the end of the presenter's list rather than reading beyond it.
    const RosterColumn declared = NowPresenter::columns().at(static_cast<std::size_t>(column));
    // A column declared with no maximum width becomes a stretching one, so which columns stretch
    // is decided by NowPresenter's declarations.
    if (!declared.maxWidth) return ColumnSizing::stretching(declared.idealWidth, declared.minWidth);
    return {declared.idealWidth, declared.minWidth, *declared.maxWidth};
}

// A figure in a tint: its text and, as tooltip, the same text.
Model::Column figure(Qt::Alignment alignment, int column, std::string RosterCells::*text, Tint tint) {
    // text points to a string member of RosterCells, so one helper serves the memory, procs and
    // longest columns; the lambda captures that pointer and the tint.
    return {alignment,
            [text, tint](const RosterCells& cells, int role) -> QVariant {
                if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return q(cells.*text);
                if (role == RosterTableModel::tintRole) return static_cast<int>(tint);
                return {};
            },
            sizing(column)};
}

Model::Definition definition() {
    Model::Definition table;
    // Each row's key is its id; idRole hands the same id to the view.
    table.key = [](const RosterCells& cells) { return cells.id; };
    table.header = [](int column) { return NowPresenter::columns().at(static_cast<std::size_t>(column)).header; };
    table.alignHeaders = true;
    // Row-wide roles answer the same in every column, so the delegate can read the symbol, icon,
    // count and kind from any cell; a missing icon or count becomes an empty string, which the
    // delegate tests for.
    table.rowData = [](const RosterCells& cells, int role) -> QVariant {
        switch (role) {
            case RosterTableModel::idRole: return q(cells.id);
            case RosterTableModel::symbolRole: return q(cells.kindSymbol);
            case RosterTableModel::appIconRole: return q(cells.appIcon.value_or(""));
            case RosterTableModel::kindRole: return static_cast<int>(cells.kind);
            case RosterTableModel::countRole: return q(cells.countText.value_or(""));
            case RosterTableModel::approximateRole: return cells.memoryApproximate;
            default: return {};
        }
    };
    table.columns = {
        {leading,
         [](const RosterCells& cells, int role) -> QVariant {
             if (role == Qt::DisplayRole) return q(cells.name);
             if (role == Qt::ToolTipRole) return plainToolTip(q(cells.name));
             if (role == RosterTableModel::tintRole) return static_cast<int>(Tint::primary);
             return {};
         },
         sizing(RosterTableModel::app)},
        figure(trailing, RosterTableModel::memory, &RosterCells::memoryText, Tint::primary),
        {trailing,
         [](const RosterCells& cells, int role) -> QVariant {
             if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return q(cells.cpuText);
             // Unlike the other figures, the CPU column takes its tint from each row's cells.
             if (role == RosterTableModel::tintRole) return static_cast<int>(cells.cpuTint);
             return {};
         },
         sizing(RosterTableModel::cpu)},
        figure(trailing, RosterTableModel::procs, &RosterCells::processCountText, Tint::secondary),
        figure(trailing, RosterTableModel::longest, &RosterCells::longestRunningText, Tint::secondary),
        {leading,
         [](const RosterCells&, int role) -> QVariant {
             if (role == RosterTableModel::tintRole) return static_cast<int>(Tint::primary);
             return {};
         },
         sizing(RosterTableModel::owner)},
    };
    return table;
}

}  // namespace

RosterTableModel::RosterTableModel(QObject* parent) : KeyedTableModel(definition(), parent) {}

void RosterTableModel::setGroups(const std::vector<AppGroup>& groups, double now,
                                 const std::unordered_map<std::string, std::string>& appIcons) {
    std::vector<RosterCells> rows;
    // Rows are built in the order given, so the table keeps the groups' filtered order.
    rows.reserve(groups.size());
    for (const auto& group : groups) rows.push_back(NowPresenter::cells(group, now, appIcons));
    setRows(std::move(rows));
}

}  // namespace quarn
