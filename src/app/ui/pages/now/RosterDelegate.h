// Draws the roster's cells that are more than one text: the App cell (kind
// symbol, name, "×N"), the Memory cell (figure and "≈") and the Owner badge.
// The other cells are plain texts in their tint with digits of equal width.
#pragma once

#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {

class RosterDelegate final : public TintedCellDelegate {
    Q_OBJECT

public:
    using TintedCellDelegate::TintedCellDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

protected:
    void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& box) const override;
};

}  // namespace quarn
