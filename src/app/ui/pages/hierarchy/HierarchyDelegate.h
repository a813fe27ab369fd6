// Draws one process of the tree: the owner kind's symbol, the name with a
// "Paused" badge for a stopped process, the "pid · owner · kind" line, and
// the memory and CPU figures right-aligned in fixed columns.
#pragma once

#include <QStyledItemDelegate>

namespace quarn {

class HierarchyDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int memoryWidth = 76;
    static constexpr int cpuWidth = 54;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace quarn
