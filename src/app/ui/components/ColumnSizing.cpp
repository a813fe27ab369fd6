#include "app/ui/components/ColumnSizing.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace quarn {
namespace {

// Keeps every column the user can drag within the bounds of its sizing; one
// per header, replaced when the table's sizing is applied again.
class ColumnBounds final : public QObject {
public:
    ColumnBounds(QHeaderView* header, std::span<const ColumnSizing> columns)
        : QObject(header), header_(header), columns_(columns.begin(), columns.end()) {
        setObjectName(QStringLiteral("columnBounds"));
        connect(header, &QHeaderView::sectionResized, this, &ColumnBounds::hold);
    }

private:
    void hold(int section, int, int size) {
        if (section < 0 || section >= static_cast<int>(columns_.size())) return;
        // Fixed columns cannot be dragged and stretched ones follow the table.
        if (header_->sectionResizeMode(section) != QHeaderView::Interactive) return;
        const ColumnSizing& sizing = columns_[static_cast<std::size_t>(section)];
        const int lowest = std::max(sizing.minimum, header_->minimumSectionSize());
        const int held = std::clamp(size, lowest, std::max(lowest, sizing.maximum));
        if (held != size) header_->resizeSection(section, held);
    }

    QHeaderView* header_;
    std::vector<ColumnSizing> columns_;
};

}  // namespace

void ColumnSizing::apply(QTableView& table, std::span<const ColumnSizing> columns) {
    QHeaderView* header = table.horizontalHeader();
    delete header->findChild<QObject*>(QStringLiteral("columnBounds"), Qt::FindDirectChildrenOnly);
    int column = 0;
    for (const ColumnSizing& sizing : columns) {
        table.setColumnWidth(column, sizing.ideal);
        const auto mode = sizing.stretches  ? QHeaderView::Stretch
                          : sizing.isFixed() ? QHeaderView::Fixed
                                             : QHeaderView::Interactive;
        header->setSectionResizeMode(column, mode);
        ++column;
    }
    new ColumnBounds(header, columns);
}

}  // namespace quarn
