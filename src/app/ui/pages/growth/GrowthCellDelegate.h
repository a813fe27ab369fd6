// Paints the growth table's cells: the two-line name, "first → last" with
// the arrow symbol, and every other cell in its presenter tint and size.
#pragma once

#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {

class GrowthCellDelegate : public TintedCellDelegate {
    Q_OBJECT

public:
    using TintedCellDelegate::TintedCellDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& box) const override;
};

}  // namespace quarn
