// The disk page's rows, keyed by entry id, updated in place by each scan.
#pragma once

#include <string>
#include <vector>

#include "app/present/disk/DiskPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class DiskTableModel final : public RecordTableModel<AppDiskUsage, DiskRowCells, std::string> {
    Q_OBJECT

public:
    enum Column { appColumn = 0, totalColumn, bundleColumn, dataColumn, cacheColumn, itemsColumn, columnCount_ };
    enum Role { idRole = Qt::UserRole + 1, symbolRole, tintRole, badgeRole, markerRole };

    explicit DiskTableModel(QObject* parent = nullptr);
};

}  // namespace quarn
