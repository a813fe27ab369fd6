// Draws one counted item of the disk detail pane: the category capsule in
// its slot; the name (with "?" for a place matched by name) and the size;
// the full path; and, when the item has advice, the level badge and the
// advice text. Rows with advice are one line taller.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class DiskItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The category slot: 92 points, or the longest label when that is wider.
    static int categorySlotWidth();
    static int rowHeight(bool withAdvice);
};

}  // namespace quarn
