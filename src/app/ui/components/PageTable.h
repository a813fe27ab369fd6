// A page's table: whole rows, one at a time, alternating backgrounds, no
// grid and no row numbers. A right click opens the menu of the row under the
// pointer without selecting it (the menu comes from the context-menu event);
// a left click on a row is reported, so a page can reopen a closed inspector
// for the row that is still selected; a left click on empty space can clear
// the selection.
#pragma once

#include <QTableView>

namespace quarn {

class PageTable final : public QTableView {
    Q_OBJECT

public:
    // `rowHeight`: the fixed height of every row, pixels.
    explicit PageTable(int rowHeight, QWidget* parent = nullptr);

    // A left click on empty space clears the selection and emits emptySpaceClicked.
    void setClearsOnEmptyClick(bool clears) { clearsOnEmptyClick_ = clears; }

signals:
    void rowClicked(int row);
    void emptySpaceClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool clearsOnEmptyClick_ = false;
};

}  // namespace quarn
