// The heat board's candidates, keyed by owner name, updated in place.
#pragma once

#include <string>
#include <vector>

#include "app/present/thermal/ThermalPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class ThermalTableModel final : public RecordTableModel<HeatRow, HeatCells, std::string> {
    Q_OBJECT

public:
    enum Role { tintRole = Qt::UserRole + 1, selfRole, kindRole, styleRole };

    explicit ThermalTableModel(QObject* parent = nullptr);
};

}  // namespace quarn
