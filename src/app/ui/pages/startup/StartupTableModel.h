// The flat startup table's rows, keyed by property-list path. A new
// inventory updates rows in place (never a reset), so the table keeps its
// selection and scroll position.
#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <vector>

#include "app/present/StartupPresenter.h"

namespace quarn {

class StartupTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { appColumn = 0, itemColumn, scopeColumn, runningColumn, loginColumn, keepAliveColumn, pathColumn,
                  columnCount_ };
    enum Role { pathRole = Qt::UserRole + 1, programRole, symbolRole, tintRole };

    explicit StartupTableModel(QObject* parent = nullptr);

    void setRows(const std::vector<StartupItem>& items);
    std::optional<int> rowOf(const std::string& path) const;
    std::optional<std::string> pathAt(int row) const;
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<StartupItem> items_;
    std::vector<StartupRowText> cells_;
};

}  // namespace quarn
