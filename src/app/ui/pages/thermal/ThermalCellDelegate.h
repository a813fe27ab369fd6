// Paints the heat table's cells: the name with its "self" mark and stored
// kind below, the figures in their presenter tint and size.
#pragma once

#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {

class ThermalCellDelegate : public TintedCellDelegate {
    Q_OBJECT

public:
    using TintedCellDelegate::TintedCellDelegate;


protected:
    void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& box) const override;
};

}  // namespace quarn
