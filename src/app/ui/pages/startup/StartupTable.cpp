#include "app/ui/pages/startup/StartupTable.h"

#include <QMouseEvent>

namespace quarn {

void StartupTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The menu comes from the context-menu event; the selection stays.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

}  // namespace quarn
