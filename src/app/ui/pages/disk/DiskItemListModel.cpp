/*
 * Holds the items shown, in order, and formats a row's text through the presenter each time data
 * is asked for, so only the rows the view requests are formatted. The display role is the name;
 * the tooltip is the path, then the advice and the "?" help on their own lines.
 */
#include "app/ui/pages/disk/DiskItemListModel.h"

#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"

namespace quarn {

DiskItemListModel::DiskItemListModel(QObject* parent) : QAbstractListModel(parent) {}

void DiskItemListModel::setItems(std::vector<DiskItem> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

int DiskItemListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant DiskItemListModel::data(const QModelIndex& index, int role) const {
    // Rows out of range return an empty value before itemAt, whose at() would throw.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const DiskItemRowText text = textAt(index.row());
    switch (role) {
        case Qt::DisplayRole: return q(text.name);
        case Qt::ToolTipRole: {
            // The whole path, then what is cut off in the row.
            QString tip = q(text.shownPath);
            if (!text.adviceText.empty()) tip += "\n" + q(text.adviceText);
            if (text.probableMarker) tip += "\n? " + q(text.probableHelp);
            return plainToolTip(tip);
        }
        default: return {};
    }
}

}  // namespace quarn
