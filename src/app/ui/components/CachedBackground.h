// The static part of a widget's drawing (a rounded frame, a wash, an
// outline) kept in a pixmap. Drawing antialiased rounded shapes and thin
// strokes costs far more than copying them, and a widget that shows a live
// figure repaints on every sample; the pixmap is drawn again only when the
// widget's size or pixel ratio changed or its owner marked it stale (a new
// palette or colour).
#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace quarn {

class CachedBackground {
public:
    void invalidate() { pixmap_ = QPixmap(); }

    // Copies the kept drawing onto `onto` at the widget's origin, first
    // drawing it with `draw(QPainter&)` (in the widget's coordinates) when
    // it is stale.
    template <typename Draw>
    void paint(QPainter& onto, const QWidget& widget, Draw&& draw) {
        const double ratio = widget.devicePixelRatioF();
        const QSize pixels = widget.size() * ratio;
        if (pixmap_.isNull() || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != ratio) {
            pixmap_ = QPixmap(pixels);
            pixmap_.setDevicePixelRatio(ratio);
            pixmap_.fill(Qt::transparent);
            QPainter painter(&pixmap_);
            draw(painter);
            ++renders_;
        }
        onto.drawPixmap(0, 0, pixmap_);
    }

    // How often the drawing was made anew.
    int renders() const { return renders_; }

private:
    QPixmap pixmap_;
    int renders_ = 0;
};

}  // namespace quarn
