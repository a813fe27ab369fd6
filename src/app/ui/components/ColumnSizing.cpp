#include "app/ui/components/ColumnSizing.h"

#include <QHeaderView>
#include <QTableView>

namespace quarn {

void ColumnSizing::apply(QTableView& table, std::span<const ColumnSizing> columns) {
    int column = 0;
    for (const ColumnSizing& sizing : columns) {
        table.setColumnWidth(column, sizing.ideal);
        const auto mode = sizing.isFixed() ? QHeaderView::Fixed : QHeaderView::Interactive;
        table.horizontalHeader()->setSectionResizeMode(column, mode);
        ++column;
    }
}

}  // namespace quarn
