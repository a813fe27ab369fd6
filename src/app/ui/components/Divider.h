// The thin line between a page's header and its body, and between the parts
// of a card, pane or panel: one pixel of the separator colour, taken from the
// palette at each paint so it follows a change of appearance.
#pragma once

#include <QWidget>

namespace quarn {

class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quarn
