// Draws the flat startup table's two composite cells: "App" (the owner's
// symbol and name) and "Item" (the label over the program path).
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class StartupCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarn
