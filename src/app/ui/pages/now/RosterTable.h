// The roster's table view: a left click on empty space clears the
// selection, a right click opens the menu of the row under the pointer
// without selecting it, and a left click on a row is reported (the page
// reopens a closed inspector when the row is already selected).
#pragma once

#include <QTableView>

namespace quarn {

class RosterTable final : public QTableView {
    Q_OBJECT

public:
    explicit RosterTable(QWidget* parent = nullptr);

signals:
    void rowClicked(int row);
    void emptySpaceClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace quarn
