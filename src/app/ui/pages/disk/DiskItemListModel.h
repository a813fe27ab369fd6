// The disk detail pane's item list: one row per shown item. The texts of a
// row are made when it is drawn, so however many items an entry holds, the
// pane is one item view that formats only the rows in sight.
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "app/present/disk/DiskDetailPresenter.h"
#include "kit/disk/DiskItem.h"

namespace quarn {

class DiskItemListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit DiskItemListModel(QObject* parent = nullptr);

    // The rows, in this order.
    void setItems(std::vector<DiskItem> items);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const DiskItem& itemAt(int row) const { return items_.at(static_cast<std::size_t>(row)); }
    DiskItemRowText textAt(int row) const { return DiskDetailPresenter::row(itemAt(row)); }

private:
    std::vector<DiskItem> items_;
};

}  // namespace quarn
