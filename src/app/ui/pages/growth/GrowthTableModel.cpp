/*
 * Defines the growth table's columns for the keyed table model: each column is an alignment, a
 * function that answers one Qt role for a row, and a sizing. A row pairs a GrowthRow record with
 * the GrowthCells texts that GrowthPresenter::cells builds from it, and rows are keyed by the
 * record's id. Besides display and tooltip texts, the columns answer the custom roles that
 * GrowthCellDelegate reads: the subtitle or "small" flag, the tint and the second value. The
 * row-level id role carries the instance id.
 */
#include "app/ui/pages/growth/GrowthTableModel.h"

#include "app/ui/components/PlainText.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<RecordRow<GrowthRow, GrowthCells>, int64_t>;
using Row = RecordRow<GrowthRow, GrowthCells>;

constexpr Qt::Alignment leading = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;

// A secondary column: its text, drawn small when `small`.
Model::Column secondary(Qt::Alignment alignment, std::string GrowthCells::*text, ColumnSizing sizing,
                        bool small = false) {
    // The lambda captures the member pointer and the small flag by value, so each column built
    // here reads its own field.
    return {alignment,
            [text, small](const Row& row, int role) -> QVariant {
                if (role == Qt::DisplayRole) return q(row.cells.*text);
                if (role == GrowthTableModel::tintRole) return static_cast<int>(Tint::secondary);
                // Only small columns answer the subtitle role. The rest return an empty value,
                // which the delegate reads as false.
                if (role == GrowthTableModel::subtitleRole && small) return true;
                return {};
            },
            sizing};
}

Model::Definition definition() {
    Model::Definition table;
    table.key = [](const Row& row) { return row.record.id; };
    // The header text comes from the presenter's header list by column index; `at` throws for an
    // index past that list.
    table.header = [](int column) { return GrowthPresenter::headers().at(static_cast<std::size_t>(column)); };
    table.rowData = [](const Row& row, int role) -> QVariant {
        // The id is answered for any column of the row; every other row-level role is empty.
        if (role == GrowthTableModel::idRole) return QVariant::fromValue<qlonglong>(row.cells.id);
        return {};
    };
    // Span and Owner are wider than their nominal 78 and 60 so that
    // "6 d 23 hr", "6 天 23 小时" and "User service" fit.
    table.columns = {
        {leading,
         [](const Row& row, int role) -> QVariant {
             const GrowthCells& c = row.cells;
             if (role == Qt::DisplayRole) return q(c.displayName);
             // The subtitle is given only when a process name exists; otherwise the delegate draws
             // the name as one centred line.
             if (role == GrowthTableModel::subtitleRole && c.processName) return q(*c.processName);
             if (role == Qt::ToolTipRole) {
                 // The tooltip joins the display name and the process name with a dash, or holds
                 // the display name alone.
                 return plainToolTip(q(c.processName ? c.displayName + " — " + *c.processName : c.displayName));
             }
             return {};
         },
         ColumnSizing::stretching(210, 170)},
        {leading,
         [](const Row& row, int role) -> QVariant {
             if (role == Qt::DisplayRole) return q(row.cells.firstText);
             // The last value travels in its own role and is drawn after the arrow.
             if (role == GrowthTableModel::secondValueRole) return q(row.cells.lastText);
             return {};
         },
         {180, 140, ColumnSizing::unbounded}},
        {trailing,
         [](const Row& row, int role) -> QVariant {
             if (role == Qt::DisplayRole) return q(row.cells.increaseText);
             // The increase's colour is chosen by the presenter and passed through as an integer.
             if (role == GrowthTableModel::tintRole) return static_cast<int>(row.cells.increaseTint);
             return {};
         },
         {92, 80, 120}},
        {trailing,
         [](const Row& row, int role) -> QVariant {
             const GrowthCells& c = row.cells;
             if (role == Qt::DisplayRole) return q(c.rateText);
             if (role == GrowthTableModel::tintRole) return static_cast<int>(c.rateTint);
             // A tooltip is given only when the presenter wrote help for the rate.
             if (role == Qt::ToolTipRole && !c.rateHelp.empty()) return q(c.rateHelp);
             // An unreliable rate turns on the small flag, so its note is drawn smaller and may
             // wrap onto the second line.
             if (role == GrowthTableModel::subtitleRole) return !c.rateReliable;  // the note is drawn small
             return {};
         },
         {128, 90, 130}},
        secondary(trailing, &GrowthCells::spanText, ColumnSizing::fixed(96)),
        secondary(trailing, &GrowthCells::pidText, ColumnSizing::fixed(58)),
        // The small texts wrap onto the row's second line where a narrow window leaves less room.
        secondary(leading, &GrowthCells::startedText, {130, 100, 150}, true),
        secondary(leading, &GrowthCells::ownerText, ColumnSizing::fixed(76)),
    };
    // The column order must match the Column enum, because the delegate switches on those indices.
    return table;
}

}  // namespace

// The minimum reliable span is captured by value into the converter that turns each record into
// its cells.
GrowthTableModel::GrowthTableModel(double minimumReliableSpan, QObject* parent)
    : RecordTableModel(
          definition(),
          [minimumReliableSpan](const GrowthRow& row) { return GrowthPresenter::cells(row, minimumReliableSpan); },
          parent) {}

}  // namespace quarn
