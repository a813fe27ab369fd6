#include "app/ui/components/TintedLabel.h"

#include "app/ui/components/Palette.h"

namespace quarn {

// Labels hold names, paths and notes from outside: they draw the text as
// typed, never as markup (Qt's automatic format would render "<b>" or
// "<font size=7>" in a process name).
TintedLabel::TintedLabel(Tint tint, QWidget* parent) : QLabel(parent), tint_(tint) { setTextFormat(Qt::PlainText); }

TintedLabel::TintedLabel(const QString& text, TextStyle style, Tint tint, QWidget* parent)
    : QLabel(parent), tint_(tint) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(Typography::font(style));
}

void TintedLabel::setTint(Tint tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    update();
}

void TintedLabel::setFittedText(const QString& text) {
    // A widget whose size is fixed asks no layout pass when its text changes.
    setText(text);
    const QSize wanted = sizeHint();
    if (minimumSize() != wanted || maximumSize() != wanted) setFixedSize(wanted);
}

QColor TintedLabel::textColor() const { return Palette::color(tint_, window()->palette()); }

void TintedLabel::paintEvent(QPaintEvent* event) {
    // The colour comes from the window's palette, which this label's own
    // palette change does not touch, so this settles after one repaint.
    // A label draws in the role its parent's background calls for (on a
    // button that is ButtonText), so that role gets the colour too.
    const QColor color = textColor();
    const QPalette::ColorRole role = foregroundRole();
    if (palette().color(role) != color || palette().color(QPalette::WindowText) != color) {
        QPalette own = palette();
        own.setColor(QPalette::WindowText, color);
        own.setColor(QPalette::Text, color);
        own.setColor(role, color);
        setPalette(own);
    }
    QLabel::paintEvent(event);
}

}  // namespace quarn
