// The flat startup table: a right click opens the menu of the row under the
// pointer without selecting it.
#pragma once

#include <QTableView>

namespace quarn {

class StartupTable final : public QTableView {
    Q_OBJECT

public:
    explicit StartupTable(QWidget* parent = nullptr) : QTableView(parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace quarn
