// The growth board's rows, keyed by instance id. A new list updates rows in
// place (changed cells, moves, inserts, removals; never a reset), so the
// view keeps its selection and scroll position across a refresh.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

#include "app/present/GrowthBoardPresenter.h"

namespace quarn {

class GrowthTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { name = 0, firstLast, increase, rate, span, pid, started, owner, columnCount_ };
    enum Role { idRole = Qt::UserRole + 1, subtitleRole, tintRole, secondValueRole };

    explicit GrowthTableModel(double minimumReliableSpan, QObject* parent = nullptr);

    void setRows(const std::vector<GrowthRow>& rows);
    // The row of an instance id; absent when it is not listed.
    std::optional<int> rowOf(int64_t id) const;
    std::optional<int64_t> idAt(int row) const;
    // Headers and cells in the current language.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    double minimumReliableSpan_;
    std::vector<GrowthRow> rows_;
    std::vector<GrowthCells> cells_;
};

}  // namespace quarn
