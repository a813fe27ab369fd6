// A label drawn in a presenter tint of its window's palette, so that it
// follows a forced light or dark appearance. Its text is always plain.
#pragma once

#include <QLabel>

#include "app/present/common/Tint.h"
#include "app/ui/components/Typography.h"

namespace quarn {

class TintedLabel : public QLabel {
    Q_OBJECT

public:
    explicit TintedLabel(Tint tint = Tint::primary, QWidget* parent = nullptr);
    TintedLabel(const QString& text, TextStyle style, Tint tint, QWidget* parent = nullptr);

    Tint tint() const { return tint_; }
    void setTint(Tint tint);
    // Shows a text that changes often while the room it needs seldom does
    // (a time of day, a figure in monospaced digits): the label keeps the
    // size of its text, so a new text of the same size is only redrawn and
    // the window around it is laid out again only when the size changes.
    // A label shown this way sits in its layout with a vertical alignment.
    void setFittedText(const QString& text);
    // The colour the text is drawn in now.
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

}  // namespace quarn
