// The disk page's rows, keyed by entry id. A new scan result updates rows in
// place (changed cells, moves, inserts, removals; never a reset), so the
// table keeps its selection and scroll position.
#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <vector>

#include "app/present/DiskPagePresenter.h"

namespace quarn {

class DiskTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { appColumn = 0, totalColumn, bundleColumn, dataColumn, cacheColumn, itemsColumn, columnCount_ };
    enum Role { idRole = Qt::UserRole + 1, symbolRole, tintRole, badgeRole, markerRole };

    explicit DiskTableModel(QObject* parent = nullptr);

    void setRows(const std::vector<AppDiskUsage>& usage);
    std::optional<int> rowOf(const std::string& id) const;
    std::optional<std::string> idAt(int row) const;
    const DiskRowCells* cellsAt(int row) const;
    // Headers and cells in the current language.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<AppDiskUsage> entries_;
    std::vector<DiskRowCells> cells_;
};

}  // namespace quarn
