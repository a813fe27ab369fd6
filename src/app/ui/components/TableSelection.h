// Keeps a table's selection in step with a selection held elsewhere (the
// model, or the page). The table shows the held selection, a selection the
// table cannot show (filtered out, not listed) shows no row and is never
// written back as "none", and only what the user selects is reported. The
// changes the table makes while it shows the held selection or while its
// rows are refreshed are not the user's, so they are not reported.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QAbstractItemView;

namespace quarn {

class TableSelection final : public QObject {
public:
    // `heldRow`: the row of the held selection in the table's model; none
    // when nothing is held or its row is not listed. `chosen`: the user
    // selected this row (none: cleared the selection).
    TableSelection(QAbstractItemView& view, std::function<std::optional<int>()> heldRow,
                   std::function<void(std::optional<int> row)> chosen);

    // Shows the held selection in the table; nothing is reported back.
    void show();
    // Runs `update` (a new list of rows for the table's model) without
    // reporting what it does to the selection, then shows the held selection.
    void refresh(const std::function<void()>& update);

private:
    void changed();

    QAbstractItemView& view_;
    std::function<std::optional<int>()> heldRow_;
    std::function<void(std::optional<int>)> chosen_;
    bool quiet_ = false;  // the table, not the user, is changing the selection
};

}  // namespace quarn
