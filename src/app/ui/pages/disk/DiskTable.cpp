#include "app/ui/pages/disk/DiskTable.h"

#include <QMouseEvent>

namespace quarn {

DiskTable::DiskTable(QWidget* parent) : QTableView(parent) {}

void DiskTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The menu comes from the context-menu event; the selection stays.
        event->accept();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid()) emit rowClicked(index.row());
}

}  // namespace quarn
