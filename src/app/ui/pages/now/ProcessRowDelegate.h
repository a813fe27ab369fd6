// Draws one process of the group inspector's list: the name and
// "pid · uptime" on the left, the memory and "source · CPU" on the right,
// and a light rounded background under the pointer.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class ProcessRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Every row has the same height: two lines and their padding.
    static int rowHeight();
};

}  // namespace quarn
