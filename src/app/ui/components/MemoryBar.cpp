#include "app/ui/components/MemoryBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"

namespace quarn {
namespace {

constexpr double segmentSpacing = 1;

}  // namespace

MemoryBar::MemoryBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(7);
}

void MemoryBar::setMachine(const MachineSample& machine) {
    segments_ = MemoryBarPresenter::segments(machine);
    memTotal_ = machine.memTotal;
    // The byte figures move on every sample, the drawn edges seldom: repaint
    // only when an edge moves on the screen.
    if (drawnEdges() == drawn_) return;
    update();
}

// Segment widths in eighths of a device pixel: finer steps than
// antialiasing can show are not a change.
std::vector<int64_t> MemoryBar::drawnEdges() const {
    const double steps = devicePixelRatioF() * 8;
    std::vector<int64_t> edges;
    for (double w : MemoryBarPresenter::widths(segments_, memTotal_, width())) edges.push_back(std::llround(w * steps));
    edges.push_back(width());
    return edges;
}

std::vector<QRectF> MemoryBar::segmentRects() const {
    const auto widths = MemoryBarPresenter::widths(segments_, memTotal_, width());
    std::vector<QRectF> rects;
    double x = 0;
    for (double w : widths) {
        rects.emplace_back(x, 0, w, height());
        x += w + segmentSpacing;
    }
    return rects;
}

void MemoryBar::paintEvent(QPaintEvent*) {
    drawn_ = drawnEdges();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.setClipPath(capsule);
    const auto rects = segmentRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        painter.fillRect(rects[i], Palette::color(segments_[i].tint, palette(), MemoryBarPresenter::fillOpacity));
    }
    painter.setClipping(false);
    // The thin outline is the costly part of the bar and never changes with
    // the figures: it is kept.
    outline_.paint(painter, *this, [this](QPainter& onto) {
        onto.setRenderHint(QPainter::Antialiasing);
        const QRectF stroke = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath inner;
        inner.addRoundedRect(stroke, stroke.height() / 2, stroke.height() / 2);
        onto.setPen(QPen(Palette::color(Tint::tertiary, palette(), 0.5), 0.5));
        onto.drawPath(inner);
    });
}

void MemoryBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) outline_.invalidate();
    QWidget::changeEvent(event);
}

bool MemoryBar::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const auto rects = segmentRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].width() > 0 && rects[i].contains(help->pos())) {
            QToolTip::showText(help->globalPos(), q(MemoryBarPresenter::help(segments_[i])), this);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

}  // namespace quarn
