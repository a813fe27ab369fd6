/*
 * Paints each disk item straight from the model's row text, with no widget per row: the category
 * capsule in a fixed slot at the left, then a column holding the name and a right-aligned size,
 * the middle-elided path, and, when there is a badge, the badge capsule with the advice text.
 * rowHeight adds up the same constants and fonts that paint uses to place lines, and both sizeHint
 * and the detail view's minimum height rely on it. Fonts are made afresh on each call from
 * Typography.
 */
#include "app/ui/pages/disk/DiskItemDelegate.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"
#include "app/ui/pages/disk/DiskItemListModel.h"

namespace quarn {

namespace {

constexpr int verticalPadding = 3;
constexpr int columnGap = 8;
constexpr int lineGap = 2;
constexpr int capsulePadding = 5;
constexpr int categorySlot = 92;

QFont nameFont() { return Typography::font(TextStyle::callout); }
QFont sizeFont() { return Typography::monospacedDigits(Typography::font(TextStyle::callout)); }
QFont smallFont() { return Typography::font(TextStyle::caption2); }
QFont badgeFont() { return Typography::font(TextStyle::caption2, QFont::Medium); }

// The small text's line height plus one pixel above and one below.
int capsuleHeight() { return QFontMetrics(smallFont()).height() + 2; }

// A capsule of `text` at `topLeft`, in `tint` on the tint at `opacity`;
// returns its width.
int drawCapsule(QPainter* painter, const QString& text, const QFont& font, Tint tint, double opacity,
                const QPalette& palette, QPoint topLeft) {
    // Width is the text's advance plus 5 pixels on each side, so 40-pixel text gives a 50-pixel
    // capsule; a radius of half the height rounds the ends fully.
    const QFontMetrics metrics(font);
    const QRectF area(topLeft, QSizeF(metrics.horizontalAdvance(text) + 2 * capsulePadding, capsuleHeight()));
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the area.
    path.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), area.height() / 2, area.height() / 2);
    painter->fillPath(path, Palette::color(tint, palette, opacity));
    painter->setFont(font);
    painter->setPen(Palette::color(tint, palette));
    painter->drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
    return static_cast<int>(area.width());
}

void drawLine(QPainter* painter, const QFont& font, const QColor& color, const QString& text, const QRect& box,
              Qt::Alignment alignment, Qt::TextElideMode elide) {
    painter->setFont(font);
    painter->setPen(color);
    // The width is clamped at 0 so a row narrower than its content never asks for a negative elide
    // width.
    const QString shown = QFontMetrics(font).elidedText(text, elide, std::max(0, box.width()), Qt::TextSingleLine);
    painter->drawText(box, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

}  // namespace

int DiskItemDelegate::categorySlotWidth() {
    // Wide enough for the longest category label, which is never translated.
    const QFontMetrics metrics(smallFont());
    // Example: a label 85 pixels wide gives 85 + 10 + 2 = 97, which beats 92; a 70-pixel label
    // leaves the slot at 92.
    const int longest = metrics.horizontalAdvance(
                            q(disk_item_category::label(DiskItem::Category::appSupport))) + 2 * capsulePadding + 2;
    return std::max(categorySlot, longest);
}

int DiskItemDelegate::rowHeight(bool withAdvice) {
    // With a 17-pixel name line and 13-pixel small line this is 6 + 17 + 2 + 13 = 38; a 15-pixel
    // capsule line adds 2 + 15 for 55.
    int height = 2 * verticalPadding + QFontMetrics(nameFont()).height() + lineGap + QFontMetrics(smallFont()).height();
    if (withAdvice) height += lineGap + capsuleHeight();
    return height;
}

QSize DiskItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const DiskItemListModel*>(index.model());
    // Rows with advice are taller; a model that is not a DiskItemListModel gets the short height.
    const bool withAdvice = model != nullptr && model->itemAt(index.row()).advice.has_value();
    return {option.rect.width(), rowHeight(withAdvice)};
}

void DiskItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const DiskItemListModel*>(index.model());
    if (model == nullptr) return;
    const DiskItemRowText text = model->textAt(index.row());
    const QPalette& palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRect box = option.rect.adjusted(0, verticalPadding, 0, -verticalPadding);
    drawCapsule(painter, q(text.categoryLabel), smallFont(), Tint::secondary, 0.10, palette, box.topLeft());

    // The column right of the category slot.
    const int left = box.left() + categorySlotWidth() + columnGap;
    const int width = std::max(0, box.right() - left + 1);
    const int upper = QFontMetrics(nameFont()).height();
    const int lower = QFontMetrics(smallFont()).height();

    const QString size = q(text.size);
    const int sizeWidth = QFontMetrics(sizeFont()).horizontalAdvance(size);
    // The size is drawn first at its full width and never elided; the name gets what is left.
    drawLine(painter, sizeFont(), Palette::color(Tint::secondary, palette), size,
             QRect(left + width - sizeWidth, box.top(), sizeWidth, upper), Qt::AlignRight, Qt::ElideNone);
    const QString marker = QStringLiteral("?");
    const int markerWidth = text.probableMarker ? QFontMetrics(smallFont()).horizontalAdvance(marker) + 6 : 0;
    // The room left of the size, less a 6-pixel gap and the marker's width when the marker is
    // shown.
    const int nameRoom = std::max(0, width - sizeWidth - 6 - markerWidth);
    const QFontMetrics nameMetrics(nameFont());
    // Eliding in the middle keeps both the start and the end of the name visible.
    const QString name = nameMetrics.elidedText(q(text.name), Qt::ElideMiddle, nameRoom, Qt::TextSingleLine);
    drawLine(painter, nameFont(), Palette::color(Tint::primary, palette), name,
             QRect(left, box.top(), nameRoom, upper), Qt::AlignLeft, Qt::ElideNone);
    if (text.probableMarker) {
        // The marker follows the drawn, possibly shortened name rather than the end of nameRoom.
        const int x = left + nameMetrics.horizontalAdvance(name) + 6;
        drawLine(painter, smallFont(), Palette::color(Tint::tertiary, palette), marker,
                 QRect(x, box.top(), markerWidth, upper), Qt::AlignLeft, Qt::ElideNone);
    }

    const int pathTop = box.top() + upper + lineGap;
    drawLine(painter, smallFont(), Palette::color(Tint::tertiary, palette), q(text.shownPath),
             QRect(left, pathTop, width, lower), Qt::AlignLeft, Qt::ElideMiddle);

    if (text.badge) {
        const int adviceTop = pathTop + lower + lineGap;
        const int badgeWidth = drawCapsule(painter, q(text.badge->text), badgeFont(), text.badge->tint, 0.14, palette,
                                           QPoint(left, adviceTop));
        // The advice text starts 5 pixels after the badge and is cut at the right within the
        // column.
        const int adviceLeft = left + badgeWidth + 5;
        drawLine(painter, smallFont(), Palette::color(Tint::secondary, palette), q(text.adviceText),
                 QRect(adviceLeft, adviceTop, std::max(0, left + width - adviceLeft), capsuleHeight()),
                 Qt::AlignLeft, Qt::ElideRight);
    }
    // Undoes the font, pen and antialiasing changes so the next row starts from the view's painter
    // state.
    painter->restore();
}

}  // namespace quarn
