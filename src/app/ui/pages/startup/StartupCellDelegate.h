// Draws the flat startup table's two composite cells: "App" (the owner's
// symbol and name) and "Item" (the label over the program path).
#pragma once

#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {

class StartupCellDelegate : public TintedCellDelegate {
    Q_OBJECT

public:
    explicit StartupCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& area) const override;
};

}  // namespace quarn
