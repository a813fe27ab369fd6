/*
 * Sorts presses before QTableView sees them: right presses are swallowed so the selection
 * survives, left presses off any row clear it, and left presses on a row select normally and
 * report the row.
 */
#include "app/ui/pages/now/RosterTable.h"

#include <QMouseEvent>

namespace quarn {

RosterTable::RosterTable(QWidget* parent) : QTableView(parent) {}

void RosterTable::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The menu comes from the context-menu event; the selection stays.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && !index.isValid()) {
        clearSelection();
        emit emptySpaceClicked();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // Emitted after the base handler, so listeners see the selection this press made.
    if (event->button() == Qt::LeftButton && index.isValid()) emit rowClicked(index.row());
}

}  // namespace quarn
