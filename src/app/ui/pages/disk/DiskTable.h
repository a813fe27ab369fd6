// The disk page's table view: a right click opens the menu of the row under
// the pointer without selecting it; a left click on a row is reported, so
// the page can reopen a closed inspector for the selected row.
#pragma once

#include <QTableView>

namespace quarn {

class DiskTable final : public QTableView {
    Q_OBJECT

public:
    explicit DiskTable(QWidget* parent = nullptr);

signals:
    void rowClicked(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace quarn
