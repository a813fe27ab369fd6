// The roster table's rows: one per app group of the filtered list, keyed by
// the group's id. A refresh updates rows in place (changed cells, inserted,
// removed and moved rows), never a reset, so the view keeps its selection,
// scroll position and an open menu.
#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/RosterPresenter.h"

namespace quarn {

class RosterTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { app = 0, memory = 1, cpu = 2, procs = 3, longest = 4, owner = 5, columnCount_ = 6 };
    enum Role {
        idRole = Qt::UserRole + 1,   // the group id (QString)
        tintRole,                    // the text's Tint (int)
        countRole,                   // "×N" or empty (QString)
        approximateRole,             // "≈" follows the memory (bool)
        symbolRole,                  // kind symbol name (QString)
        kindRole,                    // Attribution::Kind (int)
        appIconRole,                 // the app's own icon name or file, or empty (QString)
    };

    explicit RosterTableModel(QObject* parent = nullptr);

    // Makes the rows those of `groups` (already filtered, in order).
    void setGroups(const std::vector<AppGroup>& groups, double now,
                   const std::unordered_map<std::string, std::string>& appIcons = {});
    // The header texts of the interface language.
    void retranslate();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    std::optional<int> rowOf(const std::string& id) const;
    std::optional<std::string> idAt(int row) const;
    const RosterCells& cellsAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

private:
    std::vector<RosterCells> rows_;
    std::vector<RosterColumn> columns_;
};

}  // namespace quarn
