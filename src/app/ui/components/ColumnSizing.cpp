#include "app/ui/components/ColumnSizing.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace quarn {
namespace {

// Keeps every column the user can drag within the bounds of its sizing and
// fits the columns to the table's width; one per header, replaced when the
// table's sizing is applied again.
class ColumnBounds final : public QObject {
public:
    ColumnBounds(QTableView& table, std::span<const ColumnSizing> columns)
        : QObject(table.horizontalHeader()),
          table_(table),
          header_(table.horizontalHeader()),
          columns_(columns.begin(), columns.end()) {
        setObjectName(QStringLiteral("columnBounds"));
        for (const ColumnSizing& sizing : columns_) wanted_.push_back(sizing.ideal);
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (columns_[k].stretches) {
                stretching_ = static_cast<int>(k);
                break;
            }
        }
        connect(header_, &QHeaderView::sectionResized, this, &ColumnBounds::hold);
        table.viewport()->installEventFilter(this);
        // Sizing applied again to a table on screen (a new language) fits at once.
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    int lowest(const ColumnSizing& sizing) const { return std::max(sizing.minimum, header_->minimumSectionSize()); }

    void hold(int section, int, int size) {
        if (fitting_ || section < 0 || section >= static_cast<int>(columns_.size())) return;
        // Fixed columns cannot be dragged and stretched ones follow the table.
        if (header_->sectionResizeMode(section) != QHeaderView::Interactive) return;
        const ColumnSizing& sizing = columns_[static_cast<std::size_t>(section)];
        const int held = std::clamp(size, lowest(sizing), std::max(lowest(sizing), sizing.maximum));
        if (held != size) header_->resizeSection(section, held);
        // A column the user dragged keeps that width whenever the table has room for it.
        if (section != stretching_) wanted_[static_cast<std::size_t>(section)] = held;
    }

    // Gives the stretching column the width the others leave. When that is
    // below its minimum, the columns the user may drag give up width down
    // to their minimums first; then the stretching column narrows down to
    // a readable width; only below that does the table scroll sideways.
    void fit() {
        const int available = table_.viewport()->width();
        if (stretching_ < 0 || available <= 0) return;
        fitting_ = true;
        std::vector<int> widths(columns_.size());
        int others = 0;
        int room = 0;  // what the draggable columns can give up
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (static_cast<int>(k) == stretching_) continue;
            widths[k] = columns_[k].isFixed() ? columns_[k].ideal : std::max(wanted_[k], lowest(columns_[k]));
            others += widths[k];
            if (!columns_[k].isFixed()) room += widths[k] - lowest(columns_[k]);
        }
        const ColumnSizing& name = columns_[static_cast<std::size_t>(stretching_)];
        int excess = std::min(others + lowest(name) - available, room);
        for (std::size_t k = 0; k < columns_.size() && excess > 0; ++k) {
            if (static_cast<int>(k) == stretching_ || columns_[k].isFixed()) continue;
            const int cut = std::min(widths[k] - lowest(columns_[k]), excess);
            widths[k] -= cut;
            others -= cut;
            excess -= cut;
        }
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            if (static_cast<int>(k) != stretching_ && header_->sectionSize(static_cast<int>(k)) != widths[k]) {
                header_->resizeSection(static_cast<int>(k), widths[k]);
            }
        }
        const int rest = available - others;
        if (rest >= lowest(name)) {
            header_->setSectionResizeMode(stretching_, QHeaderView::Stretch);
        } else {
            header_->setSectionResizeMode(stretching_, QHeaderView::Interactive);
            header_->resizeSection(stretching_, std::max(rest, std::min(lowest(name), ColumnSizing::readableWidth)));
        }
        fitting_ = false;
    }

    QTableView& table_;
    QHeaderView* header_;
    std::vector<ColumnSizing> columns_;
    std::vector<int> wanted_;  // each column's width when there is room: its ideal, or where the user dragged it
    int stretching_ = -1;      // the column that takes what the others leave; -1 for none
    bool fitting_ = false;     // the widths being set are the fit's, not the user's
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
    new ColumnBounds(table, columns);
}

}  // namespace quarn
