// Paints the heat table's cells: the name with its "self" mark and stored
// kind below, the figures in their presenter tint and size.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class HeatCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarn
