// The growth board's rows, keyed by instance id, updated in place.
#pragma once

#include <cstdint>
#include <vector>

#include "app/present/growth/GrowthPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class GrowthTableModel final : public RecordTableModel<GrowthRow, GrowthCells, int64_t> {
    Q_OBJECT

public:
    enum Column { name = 0, firstLast, increase, rate, span, pid, started, owner, columnCount_ };
    enum Role { idRole = Qt::UserRole + 1, subtitleRole, tintRole, secondValueRole };

    explicit GrowthTableModel(double minimumReliableSpan, QObject* parent = nullptr);
};

}  // namespace quarn
