/*
 * Builds the disk table's column definition and hands it, together with a converter from each
 * AppDiskUsage to its presenter row, to the RecordTableModel base. Each column is a lambda over a
 * row's preformatted cells that answers the display, font and foreground roles. The App and bundle
 * columns wrap that lambda to add tooltips. Rows are keyed by record id, and the custom roles
 * carry what the name delegate paints beside the text.
 */
#include "app/ui/pages/disk/DiskTableModel.h"

#include <QApplication>

#include "app/ui/components/Palette.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

using Model = KeyedTableModel<RecordRow<AppDiskUsage, DiskRowCells>, std::string>;
using Row = RecordRow<AppDiskUsage, DiskRowCells>;

// A size column: the figure in `tint`, in `font`.
Model::Column size(Qt::Alignment alignment, std::string DiskRowCells::*text, QFont (*font)(), Tint tint,
                   ColumnSizing sizing) {
    // The lambda captures the member pointer, so each column reads its own text field of
    // DiskRowCells. Any other role gets an empty QVariant, which leaves Qt's defaults in place.
    return {alignment,
            [text, font, tint](const Row& row, int role) -> QVariant {
                if (role == Qt::DisplayRole) return q(row.cells.*text);
                if (role == Qt::FontRole) return font();
                // The colour is looked up from the application palette on every call, not stored
                // in the column.
                if (role == Qt::ForegroundRole) return Palette::color(tint, QApplication::palette());
                return {};
            },
            sizing};
}

QFont medium() { return Typography::font(TextStyle::body, QFont::Medium); }
QFont mediumFigures() { return Typography::monospacedDigits(Typography::font(TextStyle::body, QFont::Medium)); }
QFont figures() { return Typography::monospacedDigits(Typography::font(TextStyle::body)); }

Model::Definition definition() {
    constexpr Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;
    // Shared by the data and cache columns.
    constexpr ColumnSizing part{84, 72, 110};
    // Its header, "Installed files", needs more than a figure does.
    constexpr ColumnSizing installed{94, 90, 120};
    Model::Definition table;
    // This key is what the view's keyAt and rowOf convert rows to and from.
    table.key = [](const Row& row) { return row.record.id; };
    // at() checks its index, so the presenter's header list needs an entry for each of the six
    // columns.
    table.header = [](int column) { return DiskPresenter::columnHeaders().at(static_cast<std::size_t>(column)); };
    table.alignHeaders = true;
    // These roles are answered for a row whatever the column; the App column's delegate reads them
    // to draw the symbol, tint, badge and marker.
    table.rowData = [](const Row& row, int role) -> QVariant {
        const DiskRowCells& cells = row.cells;
        switch (role) {
            case DiskTableModel::idRole: return q(cells.id);
            case DiskTableModel::symbolRole: return q(cells.symbol);
            case DiskTableModel::tintRole: return static_cast<int>(cells.symbolTint);
            case DiskTableModel::badgeRole: return q(cells.leftoverBadge);
            case DiskTableModel::markerRole: return cells.probableMarker;
            default: return {};
        }
    };
    Model::Column app = size(Qt::AlignLeft | Qt::AlignVCenter, &DiskRowCells::name, medium, Tint::primary,
                             ColumnSizing::stretching(230, 180));
    // The lambda built by size() is captured by value as `named` before app.data is replaced, so
    // the wrapper adds only the tooltip and passes every other role through. Only rows with the
    // probable marker get a tooltip.
    app.data = [named = app.data](const Row& row, int role) -> QVariant {
        if (role == Qt::ToolTipRole) return row.cells.probableMarker ? QVariant(q(row.cells.probableHelp)) : QVariant();
        return named(row, role);
    };
    Model::Column bundle = size(trailing, &DiskRowCells::bundle, figures, Tint::secondary, installed);
    bundle.data = [figure = bundle.data](const Row& row, int role) -> QVariant {
        // An empty help string gives no tooltip rather than an empty one.
        if (role == Qt::ToolTipRole) return row.cells.bundleHelp.empty() ? QVariant() : QVariant(q(row.cells.bundleHelp));
        return figure(row, role);
    };
    // The order must match the Column enum (appColumn through itemsColumn), because the view
    // installs the name delegate at appColumn by index.
    table.columns = {
        app,
        size(trailing, &DiskRowCells::total, mediumFigures, Tint::primary, {94, 80, 120}),
        bundle,
        size(trailing, &DiskRowCells::data, figures, Tint::secondary, part),
        size(trailing, &DiskRowCells::cache, figures, Tint::secondary, part),
        size(Qt::AlignCenter, &DiskRowCells::items, figures, Tint::tertiary, ColumnSizing::fixed(46)),
    };
    return table;
}

}  // namespace

// Each model instance builds its own definition.
DiskTableModel::DiskTableModel(QObject* parent)
    : RecordTableModel(definition(), [](const AppDiskUsage& usage) { return DiskPresenter::row(usage); }, parent) {}

}  // namespace quarn
