/*
 * Fixed at one pixel high and expanding sideways, it fills itself with the window palette's
 * separator colour at each paint.
 */
#include "app/ui/components/Divider.h"

#include <QPainter>

#include "app/ui/components/Palette.h"

namespace quarn {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::separator(window()->palette()));
}

}  // namespace quarn
