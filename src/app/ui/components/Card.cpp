/*
 * Turns a Look into fill and border colours at each paint, fills a rounded shape and outlines it
 * when there is a border, then lets QFrame draw on top. Four preset functions build the looks the
 * pages use.
 */
#include "app/ui/components/Card.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/components/Palette.h"

namespace quarn {
namespace {

// For control, fillOpacity scales the colour's own alpha: an alpha of 0.8 with the listed factor
// 0.45 gives 0.36. For tint, fillOpacity is the tint's opacity.
QColor fillColor(const Card::Look& look, const QPalette& palette) {
    switch (look.fill) {
        case Card::Look::Fill::surface: return Palette::cardBackground(palette);
        case Card::Look::Fill::control: {
            QColor color = Palette::controlBackground(palette);
            color.setAlphaF(static_cast<float>(look.fillOpacity * color.alphaF()));
            return color;
        }
        case Card::Look::Fill::tint: return Palette::color(look.tint, palette, look.fillOpacity);
    }
    return Palette::cardBackground(palette);
}

}  // namespace

// Built in Look's field order (fill, tint, fillOpacity, border, borderOpacity, radius), so
// reordering those fields changes every preset.
Card::Look Card::section() { return {Look::Fill::surface, Tint::secondary, 1.0, Look::Border::separator, 1.0, 10}; }

Card::Look Card::quiet(double radius) { return {Look::Fill::tint, Tint::secondary, 0.06, Look::Border::none, 1.0, radius}; }

Card::Look Card::tinted(Tint tint) { return {Look::Fill::tint, tint, 0.06, Look::Border::tint, 0.16, 10}; }

Card::Look Card::listed() { return {Look::Fill::control, Tint::secondary, 0.45, Look::Border::separator, 1.0, 8}; }

Card::Card(Look look, QWidget* parent) : QFrame(parent), look_(look) {}

void Card::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window's palette, not the card's own, is what the colours come from.
    const QPalette& colours = window()->palette();
    // A line of one pixel is drawn on the half-pixel so it stays sharp.
    const bool bordered = look_.border != Look::Border::none;
    // Without a border the fill covers the whole rect, with no half-pixel inset.
    const QRectF box = bordered ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, look_.radius, look_.radius);
    painter.fillPath(shape, fillColor(look_, colours));
    if (bordered) {
        const QColor line = look_.border == Look::Border::tint ? Palette::color(look_.tint, colours, look_.borderOpacity)
                                                                : Palette::separator(colours);
        painter.setPen(QPen(line, 1));
        painter.drawPath(shape);
    }
    // The painter ends before QFrame::paintEvent opens its own on the same widget.
    painter.end();
    QFrame::paintEvent(event);
}

}  // namespace quarn
