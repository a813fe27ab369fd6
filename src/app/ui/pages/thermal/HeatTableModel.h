// The heat board's candidates, keyed by owner name, updated in place.
#pragma once

#include <string>
#include <vector>

#include "app/present/HeatBoardPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class HeatTableModel final : public RecordTableModel<HeatRow, HeatCells, std::string> {
    Q_OBJECT

public:
    enum Role { tintRole = Qt::UserRole + 1, selfRole, kindRole, styleRole };

    explicit HeatTableModel(QObject* parent = nullptr);
};

}  // namespace quarn
