// The roster table's rows: one per app group of the filtered list, keyed by
// the group's id, updated in place on every sample.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "app/present/now/NowPresenter.h"
#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

class RosterTableModel final : public KeyedTableModel<RosterCells, std::string> {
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
};

}  // namespace quarn
