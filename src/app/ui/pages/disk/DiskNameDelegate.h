// Draws the disk table's "App" cell: the entry's symbol, its name, the
// "Leftover" capsule and the "?" marker of name-matched folders.
#pragma once

#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {

class DiskNameDelegate : public TintedCellDelegate {
    Q_OBJECT

public:
    explicit DiskNameDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& area) const override;
};

}  // namespace quarn
