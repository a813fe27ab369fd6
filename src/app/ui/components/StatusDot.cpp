/*
 * Draws a fixed-size filled circle in a tint of the widget's palette, repainting only when the
 * tint changes.
 */
#include "app/ui/components/StatusDot.h"

#include <QPainter>

#include "app/ui/components/Palette.h"

namespace quarn {

StatusDot::StatusDot(int diameter, QWidget* parent) : QWidget(parent) { setFixedSize(diameter, diameter); }

void StatusDot::setTint(Tint tint) {
    // Setting the same tint again requests no repaint.
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up at each paint, so a palette change shows at the next repaint.
    painter.setBrush(Palette::color(tint_, palette()));
    painter.drawEllipse(QRectF(rect()));
}

}  // namespace quarn
