/*
 * Paints each process row of a list view straight from model roles, with no widget per row: the
 * name and subtitle on the left, the memory and metric figures on the right, and each line cut to
 * its own box. rowHeight gives the single height that sizeHint reports, from the same fonts and
 * paddings that paint lays out with, so a change to a constant or font here moves both together.
 * paint sizes the right column from its two texts first and gives the left column whatever width
 * remains.
 */
#include "app/ui/pages/now/ProcessRowDelegate.h"

#include <QPainter>

#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/Typography.h"
#include "app/ui/pages/now/ProcessListModel.h"

namespace quarn {

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 5;
constexpr int lineGap = 1;
// Subtracted once from the row's inner width in paint, so it is the least horizontal distance
// between the name column and the figures.
constexpr int columnGap = 14;  // 8 between the columns and at least 6 of free space

// Each font is built again on every call; rowHeight and paint measure these same fonts, so
// changing one changes both the row height and the layout.
QFont nameFont() { return Typography::font(TextStyle::callout); }
QFont memoryFont() { return Typography::monospacedDigits(Typography::font(TextStyle::callout)); }
QFont captionFont() { return Typography::monospacedDigits(Typography::font(TextStyle::caption2)); }

// One line of text, whitespace shown as spaces, cut with "…" to `width`.
void drawLine(QPainter* painter, const QFont& font, const QColor& color, const QString& text, const QRect& box,
              Qt::Alignment alignment, Qt::TextElideMode elide) {
    painter->setFont(font);
    painter->setPen(color);
    // The box's width is the limit; with Qt::ElideNone the text comes back whole, and anything too
    // long is clipped by the box when drawn.
    const QString shown = QFontMetrics(font).elidedText(text, elide, box.width(), Qt::TextSingleLine);
    painter->drawText(box, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace

// Two lines plus padding above and below and the gap between them; with line heights of 17 and 13
// pixels: 2 × 5 + 17 + 1 + 13 = 41 pixels.
int ProcessRowDelegate::rowHeight() {
    return 2 * verticalPadding + QFontMetrics(nameFont()).height() + lineGap + QFontMetrics(captionFont()).height();
}

// The width follows the view and the index is ignored, because every row has the same height.
QSize ProcessRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), rowHeight()};
}

void ProcessRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // save and restore bracket every pen, brush, font and hint change, so the painter goes back to
    // the view as it came.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    // The hover background covers the whole row rect, before the padding is taken off, at 5% of
    // the primary tint.
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Palette::color(Tint::primary, palette, 0.05));
        painter->drawRoundedRect(QRectF(option.rect), 6, 6);
    }

    const QRect box = option.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const int upper = QFontMetrics(nameFont()).height();
    const int lower = QFontMetrics(captionFont()).height();
    const QString memory = index.data(ProcessListModel::memoryRole).toString();
    const QString metric = index.data(ProcessListModel::metricRole).toString();
    // The trailing column is as wide as its wider line; the name gets the rest.
    const int trailing = std::max(QFontMetrics(memoryFont()).horizontalAdvance(memory),
                                  QFontMetrics(captionFont()).horizontalAdvance(metric));
    // With a 300-pixel inner box and a 70-pixel trailing column the name gets 300 − 70 − 14 = 216
    // pixels; a trailing column wider than the box leaves 0, never a negative width.
    const int leading = std::max(0, box.width() - trailing - columnGap);
    const QRect nameBox(box.left(), box.top(), leading, upper);
    const QRect subtitleBox(box.left(), box.top() + upper + lineGap, leading, lower);
    // QRect::right() is the last pixel inside the box, hence the + 1, so both figure boxes end
    // exactly on the box's right edge.
    const QRect memoryBox(box.right() - trailing + 1, box.top(), trailing, upper);
    const QRect metricBox(box.right() - trailing + 1, box.top() + upper + lineGap, trailing, lower);

    const QColor primary = Palette::color(Tint::primary, palette);
    const QColor secondary = Palette::color(Tint::secondary, palette);
    drawLine(painter, nameFont(), primary, index.data(Qt::DisplayRole).toString(), nameBox, Qt::AlignLeft,
             Qt::ElideRight);
    drawLine(painter, captionFont(), secondary, index.data(ProcessListModel::subtitleRole).toString(), subtitleBox,
             Qt::AlignLeft, Qt::ElideRight);
    // The figures are never elided: their column was measured to fit them, so only the name and
    // subtitle give way when the row is narrow.
    drawLine(painter, memoryFont(), primary, memory, memoryBox, Qt::AlignRight, Qt::ElideNone);
    drawLine(painter, captionFont(), secondary, metric, metricBox, Qt::AlignRight, Qt::ElideNone);
    painter->restore();
}

}  // namespace quarn
