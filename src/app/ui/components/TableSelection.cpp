/*
 * Shows a held row in a view's selection model and reports only the selection changes the user
 * makes. The quiet_ flag marks the stretches in which this class or a refresh changes the
 * selection, and changed ignores what happens in them.
 */
#include "app/ui/components/TableSelection.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include <utility>

namespace quarn {

TableSelection::TableSelection(QAbstractItemView& view, std::function<std::optional<int>()> heldRow,
                               std::function<void(std::optional<int>)> chosen)
    : QObject(&view), view_(view), heldRow_(std::move(heldRow)), chosen_(std::move(chosen)) {
    connect(view_.selectionModel(), &QItemSelectionModel::selectionChanged, this, &TableSelection::changed);
}

void TableSelection::show() {
    QItemSelectionModel* selection = view_.selectionModel();
    const std::optional<int> row = heldRow_();
    // The earlier value is saved and restored, so show can run inside refresh without ending
    // refresh's quiet stretch early.
    const bool wasQuiet = std::exchange(quiet_, true);
    if (row) {
        // Selects again only when the held row is not selected or other rows are selected too;
        // otherwise it leaves the selection and current index as they are.
        if (!selection->isRowSelected(*row, {}) || selection->selectedRows().size() != 1) {
            selection->setCurrentIndex(view_.model()->index(*row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    } else if (selection->hasSelection()) {
        // A held row of none, or a row that is not listed, empties the table's selection, and this
        // is not reported.
        selection->clearSelection();
    }
    quiet_ = wasQuiet;
}

void TableSelection::refresh(const std::function<void()>& update) {
    const bool wasQuiet = std::exchange(quiet_, true);
    update();
    quiet_ = wasQuiet;
    // show runs after quiet_ is restored, but it sets quiet_ again itself.
    show();
}

void TableSelection::changed() {
    // An empty `chosen` callback makes every change go unreported.
    if (quiet_ || !chosen_) return;
    const QModelIndexList selected = view_.selectionModel()->selectedRows();
    // Reports the first fully selected row; an empty selection is reported as none.
    chosen_(selected.isEmpty() ? std::nullopt : std::optional<int>(selected.front().row()));
}

}  // namespace quarn
