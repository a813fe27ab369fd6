// The input page's event taps, keyed by tap id, updated in place.
#pragma once

#include <string>
#include <vector>

#include "app/present/input/InputHealthPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class InputTapTableModel final : public RecordTableModel<EventTapInfo, InputTapRow, std::string> {
    Q_OBJECT

public:
    enum Column { processColumn = 0, modeColumn, enabledColumn, pointColumn, avgColumn, maxColumn, eventsColumn,
                  columnCount_ };

    explicit InputTapTableModel(QObject* parent = nullptr);
};

}  // namespace quarn
