// Draws the disk table's "App" cell: the entry's symbol, its name, the
// "Leftover" capsule and the "?" marker of name-matched folders.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class DiskNameDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarn
