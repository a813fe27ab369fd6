// Draws the roster's cells that are more than one text: the App cell (kind
// symbol, name, "×N"), the Memory cell (figure and "≈") and the Owner badge.
// The other cells are plain texts in their tint with digits of equal width.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class RosterDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace quarn
