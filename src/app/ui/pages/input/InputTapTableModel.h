// The input page's event taps, keyed by tap id, updated in place.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "app/present/InputHealthPresenter.h"

namespace quarn {

class InputTapTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { processColumn = 0, modeColumn, enabledColumn, pointColumn, avgColumn, maxColumn, eventsColumn,
                  columnCount_ };

    explicit InputTapTableModel(QObject* parent = nullptr);

    void setTaps(const std::vector<EventTapInfo>& taps);
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<EventTapInfo> taps_;
    std::vector<InputTapRow> cells_;
};

}  // namespace quarn
