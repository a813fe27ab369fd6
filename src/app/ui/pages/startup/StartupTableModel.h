// The flat startup table's rows, keyed by property-list path, updated in
// place by each inventory.
#pragma once

#include <string>
#include <vector>

#include "app/present/startup/StartupPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class StartupTableModel final : public RecordTableModel<StartupItem, StartupRowText, std::string> {
    Q_OBJECT

public:
    enum Column { appColumn = 0, itemColumn, scopeColumn, runningColumn, loginColumn, keepAliveColumn, pathColumn,
                  columnCount_ };
    enum Role { pathRole = Qt::UserRole + 1, programRole, symbolRole, tintRole };

    explicit StartupTableModel(QObject* parent = nullptr);
};

}  // namespace quarn
