// A page or pane body that scrolls up and down: no frame, the vertical bar
// always shown so the content's width never jumps as it grows, and one
// column of content that follows the area's width.
#pragma once

#include <QMargins>
#include <QScrollArea>

class QVBoxLayout;

namespace quarn {

class ScrollColumn : public QScrollArea {
    Q_OBJECT

public:
    ScrollColumn(QMargins margins, int spacing, QWidget* parent = nullptr);

    // The scrolled widget and its column, to add the body's parts to.
    QWidget* content() const { return content_; }
    QVBoxLayout* column() const { return column_; }

private:
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace quarn
