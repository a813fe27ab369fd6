/*
 * Describes the heat table to the generic KeyedTableModel. Rows are keyed by usage.key, and
 * headers come from ThermalPresenter. Each of the six columns has an alignment, a function that
 * answers display and custom roles from the row's presenter cells, a sizing and a sort key. The
 * constructor passes this definition, together with ThermalPresenter::cells (which turns a HeatRow
 * into its texts), to RecordTableModel.
 */
#include "app/ui/pages/thermal/ThermalTableModel.h"

#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<RecordRow<HeatRow, HeatCells>, std::string>;
using Row = RecordRow<HeatRow, HeatCells>;

// The sort key is the HeatColumn value itself; ThermalView turns it back into a HeatColumn when
// the user sorts.
int sortKey(HeatColumn column) { return static_cast<int>(column); }

// A figure: its text, its tint (`tint` when the row gives none) and, when
// `caption`, the smaller text style.
Model::Column figure(HeatColumn column, std::string HeatCells::*text, Tint HeatCells::*rowTint,
                     std::optional<Tint> tint, bool caption, ColumnSizing sizing) {
    // The row's own tint is checked before the fixed one. Energy and CPU use their row tints, peak
    // and samples use the fixed secondary tint, and average answers no tint at all.
    return {Qt::AlignRight | Qt::AlignVCenter,
            [text, rowTint, tint, caption](const Row& row, int role) -> QVariant {
                if (role == Qt::DisplayRole) return q(row.cells.*text);
                if (role == ThermalTableModel::tintRole && rowTint != nullptr) return static_cast<int>(row.cells.*rowTint);
                if (role == ThermalTableModel::tintRole && tint) return static_cast<int>(*tint);
                // Only columns flagged as caption answer the style role; the rest leave the
                // delegate's default style in place.
                if (role == ThermalTableModel::styleRole && caption) return static_cast<int>(TextStyle::caption);
                return {};
            },
            sizing, sortKey(column)};
}

Model::Definition definition() {
    Model::Definition table;
    table.key = [](const Row& row) { return row.record.usage.key; };
    // at() throws if a column has no matching header in the presenter's list.
    table.header = [](int column) { return ThermalPresenter::headers().at(static_cast<std::size_t>(column)); };
    table.alignHeaders = true;
    // The first column takes what the others leave; energy is wider than its
    // figures need so the header and its sort mark fit.
    table.columns = {
        {Qt::AlignLeft | Qt::AlignVCenter,
         [](const Row& row, int role) -> QVariant {
             const HeatCells& c = row.cells;
             if (role == Qt::DisplayRole) return q(c.name);
             // The self badge and the kind come through custom roles, because the delegate draws
             // them itself next to the name.
             if (role == ThermalTableModel::selfRole) return c.showSelfBadge;
             if (role == ThermalTableModel::kindRole && c.kind) return q(*c.kind);
             return {};
         },
         ColumnSizing::stretching(240, 160), sortKey(HeatColumn::name)},
        figure(HeatColumn::energyWh, &HeatCells::energy, &HeatCells::energyTint, std::nullopt, false,
               ColumnSizing::fixed(124)),
        figure(HeatColumn::avgWatts, &HeatCells::average, nullptr, std::nullopt, false, ColumnSizing::fixed(86)),
        figure(HeatColumn::peakWatts, &HeatCells::peak, nullptr, Tint::secondary, true, ColumnSizing::fixed(80)),
        figure(HeatColumn::cpuAvg, &HeatCells::cpu, &HeatCells::cpuTint, std::nullopt, false, ColumnSizing::fixed(78)),
        figure(HeatColumn::samples, &HeatCells::samples, nullptr, Tint::secondary, true, ColumnSizing::fixed(70)),
    };
    return table;
}

}  // namespace

// The lambda rebuilds each row's texts from its record whenever records are set.
ThermalTableModel::ThermalTableModel(QObject* parent)
    : RecordTableModel(definition(), [](const HeatRow& row) { return ThermalPresenter::cells(row); }, parent) {}

}  // namespace quarn
