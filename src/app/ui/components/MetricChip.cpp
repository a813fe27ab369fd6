/*
 * Draws a small card with a caption title above a tinted value. sizeHint measures the wider of the
 * two texts, each in its own font. paintEvent draws the rounded card through a cached background,
 * then both lines. changeEvent drops the cache on a palette change, so the card is drawn again in
 * the new colours.
 */
#include "app/ui/components/MetricChip.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int lineSpacing = 2;
constexpr double cornerRadius = 8;

}  // namespace

// Both fonts are fixed here. The value uses monospaced digits, so a figure keeps its width while
// its digits change.
MetricChip::MetricChip(ChipContent content, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      titleFont_(Typography::font(TextStyle::caption2)),
      valueFont_(Typography::monospacedDigits(Typography::font(TextStyle::callout, QFont::Medium))) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MetricChip::MetricChip(const std::string& title, const std::string& value, Tint tint, QWidget* parent)
    : MetricChip(ChipContent{title, value, tint}, parent) {}

void MetricChip::setContent(const ChipContent& content) {
    if (content_ == content) return;
    // Geometry is redone only when the title changes or the value's length changes. "1.2 GB"
    // becoming "3.4 GB" only repaints, because equal-length values are taken to keep their width.
    const bool resized = content_.title != content.title || content_.value.size() != content.value.size();
    content_ = content;
    if (resized) updateGeometry();
    update();
}

QSize MetricChip::sizeHint() const {
    const QFontMetrics title(titleFont_);
    const QFontMetrics value(valueFont_);
    const int width = std::max(title.horizontalAdvance(q(content_.title)),
                               value.horizontalAdvance(q(content_.value)));
    // For a 60-pixel text the width is 60 + 20 + 1 = 81. The height is both line heights plus 2
    // between them and 6 above and below.
    return {width + 2 * horizontalPadding + 1, title.height() + lineSpacing + value.height() + 2 * verticalPadding};
}

void MetricChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Chips of live figures repaint on every sample; their rounded card does not change.
    background_.paint(painter, *this, [this](QPainter& onto) {
        onto.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        onto.fillPath(card, Palette::controlBackground(palette()));
    });
    // Antialiasing is set again on the widget's own painter for the text. The cached card was
    // drawn with its own painter.
    painter.setRenderHint(QPainter::Antialiasing);

    const QFontMetrics title(titleFont_);
    const QFontMetrics value(valueFont_);
    const QRect titleRect(horizontalPadding, verticalPadding, width() - 2 * horizontalPadding, title.height());
    // QRect::bottom() is top + height - 1, hence the +1. With a title height of 13, the title
    // spans y 6 to 18, and the value starts at 21.
    const QRect valueRect(horizontalPadding, titleRect.bottom() + 1 + lineSpacing, titleRect.width(), value.height());
    painter.setFont(titleFont_);
    painter.setPen(Palette::color(Tint::secondary, palette()));
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, q(content_.title));
    painter.setFont(valueFont_);
    painter.setPen(Palette::color(content_.tint, palette()));
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, q(content_.value));
}

void MetricChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) background_.invalidate();
    QWidget::changeEvent(event);
}

}  // namespace quarn
