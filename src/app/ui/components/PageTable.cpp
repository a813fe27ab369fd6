/*
 * Configures a table view for whole-row single selection with fixed-height rows, and filters mouse
 * presses: a right press is consumed, a left press on empty space may clear the selection, and a
 * left press on a row is passed to the view and then reported.
 */
#include "app/ui/components/PageTable.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace quarn {

// The vertical header is hidden but still sets the row heights: fixed resizing with this default
// size gives every row exactly `rowHeight` pixels.
PageTable::PageTable(int rowHeight, QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setSortingEnabled(false);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
}

void PageTable::mousePressEvent(QMouseEvent* event) {
    // The index is taken before the view handles the press; it is invalid when the pointer is
    // below the last row or past the last column.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The menu comes from the context-menu event; the selection stays.
        event->accept();
        return;
    }
    // With clearing off, a left press on empty space falls through to the base handler.
    if (event->button() == Qt::LeftButton && !index.isValid() && clearsOnEmptyClick_) {
        clearSelection();
        emit emptySpaceClicked();
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    // Emitted after the base handler has updated the selection, and also when the row was already
    // selected.
    if (event->button() == Qt::LeftButton && index.isValid()) emit rowClicked(index.row());
}

}  // namespace quarn
