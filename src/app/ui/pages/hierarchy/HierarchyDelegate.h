// Draws one process of the tree: the owner kind's symbol, the name with a
// "Paused" badge for a stopped process, the "pid · owner · kind" line, and
// the memory and CPU figures right-aligned in fixed columns.
#pragma once

#include "app/ui/components/TintedCellDelegate.h"

namespace quarn {

class HierarchyDelegate final : public TintedCellDelegate {
    Q_OBJECT

public:
    explicit HierarchyDelegate(QObject* parent = nullptr);

    static constexpr int memoryWidth = 76;
    static constexpr int cpuWidth = 54;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& box) const override;
};

}  // namespace quarn
