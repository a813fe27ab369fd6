/*
 * Defines the flat startup table on a keyed record model. StartupPresenter::row turns each
 * StartupItem into text, and the item's path is each row's key. Each column reads one text field
 * with its own font and alignment. Plain text columns have a fixed tint, while state columns take
 * the tint carried with their value. Extra roles expose the path, program, symbol and tint to the
 * cell delegate.
 */
#include "app/ui/pages/startup/StartupTableModel.h"

#include <QApplication>

#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<RecordRow<StartupItem, StartupRowText>, std::string>;
using Row = RecordRow<StartupItem, StartupRowText>;

// A column of plain text in a fixed tint and text style.
Model::Column text(std::string StartupRowText::*field, QFont (*font)(), Tint tint, ColumnSizing sizing) {
    // The font function and the palette lookup run on each role request rather than once, when the
    // column is built.
    return {Qt::AlignLeft | Qt::AlignVCenter,
            [field, font, tint](const Row& row, int role) -> QVariant {
                if (role == Qt::DisplayRole) return q(row.cells.*field);
                if (role == Qt::FontRole) return font();
                if (role == Qt::ForegroundRole) return Palette::color(tint, QApplication::palette());
                return {};
            },
            sizing};
}

// A column of a state text in its own tint.
Model::Column state(StartupText StartupRowText::*field, QFont (*font)(), ColumnSizing sizing) {
    return {Qt::AlignLeft | Qt::AlignVCenter,
            [field, font](const Row& row, int role) -> QVariant {
                // Unlike plain text columns, the foreground tint comes from the row's own
                // StartupText, so each value carries its colour.
                const StartupText& shown = row.cells.*field;
                if (role == Qt::DisplayRole) return q(shown.text);
                if (role == Qt::FontRole) return font();
                if (role == Qt::ForegroundRole) return Palette::color(shown.tint, QApplication::palette());
                return {};
            },
            sizing};
}

// These are plain functions, so they fit the QFont (*)() parameter of the column builders.
QFont body() { return Typography::font(TextStyle::body); }
QFont medium() { return Typography::font(TextStyle::body, QFont::Medium); }
QFont caption() { return Typography::font(TextStyle::caption); }
QFont small() { return Typography::font(TextStyle::caption2); }
QFont smallFigures() { return Typography::monospacedDigits(Typography::font(TextStyle::caption2)); }

Model::Definition definition() {
    Model::Definition table;
    table.key = [](const Row& row) { return row.record.path; };
    // Headers are fetched by index, so the presenter's header order must match the column order
    // below.
    table.header = [](int column) { return StartupPresenter::columnHeaders().at(static_cast<std::size_t>(column)); };
    table.rowData = [](const Row& row, int role) -> QVariant {
        switch (role) {
            case StartupTableModel::pathRole: return q(row.cells.path);
            case StartupTableModel::programRole: return q(row.cells.program);
            case StartupTableModel::symbolRole: return q(row.cells.symbol);
            // The tint is passed as an int. StartupCellDelegate casts it back to Tint.
            case StartupTableModel::tintRole: return static_cast<int>(row.cells.symbolTint);
            default: return {};
        }
    };
    Model::Column path = text(&StartupRowText::shownPath, small, Tint::tertiary, ColumnSizing::free(300));
    // The generated data function is wrapped to add a tooltip with the full shown path. Every
    // other role is passed through to it.
    path.data = [shown = path.data](const Row& row, int role) -> QVariant {
        if (role == Qt::ToolTipRole) return plainToolTip(q(row.cells.shownPath));
        return shown(row, role);
    };
    // This order sets the column indices. The headers and the delegate's appColumn and itemColumn
    // must agree with it.
    table.columns = {
        text(&StartupRowText::owner, body, Tint::primary, {130, 100, ColumnSizing::unbounded}),
        text(&StartupRowText::label, medium, Tint::primary, {260, 180, ColumnSizing::unbounded}),
        text(&StartupRowText::scope, caption, Tint::secondary, ColumnSizing::fixed(90)),
        state(&StartupRowText::pid, smallFigures, ColumnSizing::fixed(70)),
        state(&StartupRowText::loginState, caption, ColumnSizing::fixed(74)),
        state(&StartupRowText::keepAlive, caption, ColumnSizing::fixed(70)),
        path,
    };
    return table;
}

}  // namespace

StartupTableModel::StartupTableModel(QObject* parent)
    : RecordTableModel(definition(), [](const StartupItem& item) { return StartupPresenter::row(item); }, parent) {}

}  // namespace quarn
