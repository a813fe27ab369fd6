// Paints the growth table's cells: the two-line name, "first → last" with
// the arrow symbol, and every other cell in its presenter tint and size.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class GrowthCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarn
