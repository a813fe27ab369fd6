// The heat board's candidates, keyed by owner name. A new list updates rows
// in place (never a reset), so the view keeps its selection and scroll.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "app/present/HeatBoardPresenter.h"

namespace quarn {

class HeatTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role { tintRole = Qt::UserRole + 1, selfRole, kindRole, styleRole };

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const std::vector<HeatRow>& rows);
    const std::vector<HeatRow>& rows() const { return rows_; }
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<HeatRow> rows_;
    std::vector<HeatCells> cells_;
};

}  // namespace quarn
