// A word-wrapped line whose text changes on most samples while the room it
// needs seldom does (a line of figures). A label whose text changes asks
// its layout, and every layout up to the window, for a new pass, in which
// the window measures its labels again. This one keeps its label in a box
// of its own that passes the request on only when the label needs another
// height at its width or another minimum size; otherwise the label is only
// redrawn.
#pragma once

#include <QWidget>

#include "app/present/common/Tint.h"
#include "app/ui/components/Typography.h"

namespace quarn {

class TintedLabel;

class SteadyLabel final : public QWidget {
    Q_OBJECT

public:
    SteadyLabel(TextStyle style, Tint tint, QWidget* parent = nullptr);

    TintedLabel* label() const { return label_; }
    QString text() const;
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TintedLabel* label_;
    mutable QSize minimum_;  // the label's minimum size when the layout last asked for it
    int textHeight_ = -1;    // the height its text needs at its width, as last measured
    bool passed_ = false;    // a text changed without asking the layout since it last measured
};

}  // namespace quarn
