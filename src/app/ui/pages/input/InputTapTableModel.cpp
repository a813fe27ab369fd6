/*
 * Defines the event-tap table: seven columns over the cells InputHealthPresenter::tapRow makes
 * from each tap, with rows keyed by the tap's id. column builds a column's data function from a
 * member of InputTapRow, a font maker and a tint. The process and events columns wrap that
 * function, change one role and pass every other role on to it.
 */
#include "app/ui/pages/input/InputTapTableModel.h"

#include <QApplication>

#include <type_traits>

#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<RecordRow<EventTapInfo, InputTapRow>, std::string>;
using Row = RecordRow<EventTapInfo, InputTapRow>;

// A column of `text` in `font`, tinted by the row (`rowTint`) or always `tint`.
template <typename Text>
Model::Column column(Text InputTapRow::*text, QFont (*font)(), Tint tint, ColumnSizing sizing) {
    // An InputText cell brings its own text and tint, so each row can tint it; a plain string cell
    // uses the column's fixed tint. Roles other than display, font and foreground give an empty
    // QVariant.
    return {Qt::AlignLeft | Qt::AlignVCenter,
            [text, font, tint](const Row& row, int role) -> QVariant {
                const Text& shown = row.cells.*text;
                if (role == Qt::DisplayRole) {
                    if constexpr (std::is_same_v<Text, InputText>) return q(shown.text);
                    else return q(shown);
                }
                if (role == Qt::FontRole) return font();
                if (role == Qt::ForegroundRole) {
                    if constexpr (std::is_same_v<Text, InputText>) return Palette::color(shown.tint, QApplication::palette());
                    else return Palette::color(tint, QApplication::palette());
                }
                return {};
            },
            sizing};
}

// Font makers are passed as plain function pointers and called on every font request.
QFont body() { return Typography::font(TextStyle::body); }
QFont caption() { return Typography::font(TextStyle::caption); }
QFont captionFigures() { return Typography::monospacedDigits(Typography::font(TextStyle::caption)); }
QFont small() { return Typography::font(TextStyle::caption2); }
QFont smallFigures() { return Typography::monospacedDigits(Typography::font(TextStyle::caption2)); }

Model::Definition definition() {
    Model::Definition table;
    // Rows are matched across updates by the tap's id, so a tap that stays keeps its row.
    table.key = [](const Row& row) { return row.record.id(); };
    table.header = [](int column) { return InputHealthPresenter::columnHeaders().at(static_cast<std::size_t>(column)); };
    // The owner with its ACTIVE mark, over its PID; neither mark nor PID is translated.
    Model::Column process = column(&InputTapRow::name, body, Tint::primary, {160, 130, ColumnSizing::unbounded});
    // Display shows the name, then the mark when activeBadge is set, then the PID on a second
    // line, e.g. "name  ACTIVE\n123"; font and colour come from the wrapped name column.
    process.data = [named = process.data](const Row& row, int role) -> QVariant {
        const InputTapRow& cells = row.cells;
        if (role == Qt::DisplayRole) return q(cells.name + (cells.activeBadge ? "  ACTIVE" : "") + "\n" + cells.pid);
        return named(row, role);
    };
    Model::Column events = column(&InputTapRow::events, small, Tint::secondary, ColumnSizing::free(200));
    // Adds the whole events text as a plain tooltip; every other role goes to the wrapped column.
    events.data = [shown = events.data](const Row& row, int role) -> QVariant {
        if (role == Qt::ToolTipRole) return plainToolTip(q(row.cells.events));
        return shown(row, role);
    };
    // The order must match the Column enum in the header, from processColumn to eventsColumn.
    table.columns = {
        process,
        column(&InputTapRow::mode, caption, Tint::primary, ColumnSizing::free(62)),
        column(&InputTapRow::enabled, caption, Tint::primary, ColumnSizing::free(58)),
        column(&InputTapRow::point, small, Tint::secondary, ColumnSizing::free(70)),
        column(&InputTapRow::avgLatency, captionFigures, Tint::primary, ColumnSizing::free(88)),
        column(&InputTapRow::maxLatency, smallFigures, Tint::tertiary, ColumnSizing::free(78)),
        events,
    };
    return table;
}

}  // namespace

// Each tap becomes its cells through InputHealthPresenter::tapRow.
InputTapTableModel::InputTapTableModel(QObject* parent)
    : RecordTableModel(definition(), [](const EventTapInfo& tap) { return InputHealthPresenter::tapRow(tap); }, parent) {}

}  // namespace quarn
