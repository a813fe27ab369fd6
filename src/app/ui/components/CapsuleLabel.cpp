/*
 * Paints a pill of the label's tint, at backgroundOpacity, behind the text TintedLabel draws. The
 * fixed size policy keeps the capsule tight around its text and padding.
 */
#include "app/ui/components/CapsuleLabel.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/components/Palette.h"

namespace quarn {

CapsuleLabel::CapsuleLabel(const QString& text, Tint tint, double backgroundOpacity, QWidget* parent,
                           QFont::Weight weight, QMargins padding)
    : TintedLabel(text, TextStyle::caption2, tint, parent), backgroundOpacity_(backgroundOpacity) {
    setFont(Typography::font(TextStyle::caption2, weight));
    setContentsMargins(padding);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::paintEvent(QPaintEvent* event) {
    {
        // The scope ends this painter before the base class paints the text with its own.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A radius of half the height rounds the ends fully; an area 17 px high gets radius 8.5.
        path.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(path, Palette::color(tint(), window()->palette(), backgroundOpacity_));
    }
    TintedLabel::paintEvent(event);
}

}  // namespace quarn
