/*
 * Paints one process-tree row in a single cell. It draws an app icon or a tinted symbol at the
 * left, the CPU and memory figures right-aligned at the right edge, and between them the name, an
 * optional paused badge and a subtitle line. The texts come from ProcessTreeModel::textsAt for the
 * index, so a cell from any other model, or with no texts, stays blank. The name gets whatever
 * width the icon and figures leave, less the badge when one is shown. The size hint fixes the row
 * height to the two text lines plus padding.
 */
#include "app/ui/pages/hierarchy/HierarchyDelegate.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/AppIcons.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/hierarchy/ProcessTreeModel.h"

namespace quarn {

namespace {

// These paddings are the margins given to the base delegate; sizeHint adds the vertical one on
// both sides.
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;
constexpr int iconFrame = 16;
constexpr int iconSize = 12;
constexpr int spacing = 8;

QFont nameFont() { return Typography::font(TextStyle::callout); }
QFont lineFont() { return Typography::font(TextStyle::caption2); }
QFont figureFont() { return Typography::monospacedDigits(Typography::font(TextStyle::caption)); }
QFont badgeFont() { return Typography::font(TextStyle::caption2, QFont::Medium); }

}  // namespace

HierarchyDelegate::HierarchyDelegate(QObject* parent)
    : TintedCellDelegate(parent, QMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding)) {}

void HierarchyDelegate::paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const QRect& box) const {
    const auto* model = qobject_cast<const ProcessTreeModel*>(index.model());
    const HierarchyRowTexts* texts = model ? model->textsAt(index) : nullptr;
    if (texts == nullptr) return;

    painter.setRenderHint(QPainter::Antialiasing);

    const double ratio = painter.device()->devicePixelRatioF();
    const QPixmap appIcon =
        texts->appIcon ? AppIcons::pixmap(q(*texts->appIcon), iconFrame, ratio) : QPixmap();
    if (!appIcon.isNull()) {
        painter.drawPixmap(QRect(box.left(), box.center().y() - iconFrame / 2, iconFrame, iconFrame), appIcon);
    } else {
        const QPixmap symbol = SymbolIcons::pixmap(q(texts->icon.symbol), iconSize,
                                                   textColor(option, texts->icon.tint), ratio);
        // The 12-pixel symbol is centred in the 16-pixel icon frame, 2 pixels in from each side.
        painter.drawPixmap(box.left() + (iconFrame - iconSize) / 2, box.center().y() - iconSize / 2, symbol);
    }

    // Figures first, from the right edge, so the name gets what is left.
    QRect cpuBox(box.right() - cpuWidth + 1, box.top(), cpuWidth, box.height());
    // The CPU box ends at the box's right edge, and the memory box ends where the CPU box starts.
    QRect memoryBox(cpuBox.left() - memoryWidth, box.top(), memoryWidth, box.height());
    painter.setFont(figureFont());
    painter.setPen(textColor(option, texts->cpuTint));
    painter.drawText(cpuBox, Qt::AlignRight | Qt::AlignVCenter, q(texts->cpuText));
    painter.setPen(textColor(option, Tint::secondary));
    painter.drawText(memoryBox, Qt::AlignRight | Qt::AlignVCenter, q(texts->memoryText));

    const int x = box.left() + iconFrame + spacing;
    // The text runs from after the icon frame and gap to a gap before the memory box, never below
    // zero. With a box starting at 0 and memory at 300, x is 24 and room is 268.
    const int room = std::max(0, memoryBox.left() - spacing - x);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics lineMetrics(lineFont());
    const int textHeight = nameMetrics.height() + 1 + lineMetrics.height();
    // The name and subtitle, with a 1-pixel gap between them, are centred together in the box.
    const int top = box.top() + (box.height() - textHeight) / 2;

    QString badge;
    int badgeWidth = 0;
    const QFontMetrics badgeMetrics(badgeFont());
    if (texts->paused) {
        badge = q(texts->badge);
        // The badge is measured only when paused: its text's width plus 10 pixels of padding.
        badgeWidth = badgeMetrics.horizontalAdvance(badge) + 10;
    }
    // The name gives up the badge's width and a 6-pixel gap; with room 268 and a 50-pixel badge,
    // the name gets 212.
    const int nameRoom = std::max(0, room - (badgeWidth > 0 ? badgeWidth + 6 : 0));
    const QString name = nameMetrics.elidedText(q(texts->name), Qt::ElideRight, nameRoom);
    // The name box is as wide as the cut name, so the badge sits right after the text rather than
    // at the end of the room.
    const QRect nameBox(x, top, nameMetrics.horizontalAdvance(name), nameMetrics.height());
    painter.setFont(nameFont());
    painter.setPen(textColor(option, Tint::primary));
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (badgeWidth > 0) {
        const int badgeHeight = badgeMetrics.height() + 2;
        // The capsule starts 6 pixels after the name and is centred on it, 1 pixel lower; a radius
        // of half its height rounds its ends fully.
        const QRectF capsule(nameBox.right() + 6, nameBox.center().y() - badgeHeight / 2.0 + 1, badgeWidth,
                             badgeHeight);
        QPainterPath path;
        path.addRoundedRect(capsule, badgeHeight / 2.0, badgeHeight / 2.0);
        // The capsule is filled in orange with the 0.12 argument, and the badge text is drawn in
        // plain orange on top.
        painter.fillPath(path, Palette::color(Tint::orange, option.palette, 0.12));
        painter.setFont(badgeFont());
        painter.setPen(Palette::color(Tint::orange, option.palette));
        painter.drawText(capsule, Qt::AlignCenter, badge);
    }

    painter.setFont(lineFont());
    painter.setPen(textColor(option, Tint::secondary));
    // The subtitle uses the full room, because the badge shares only the name's line. Its box
    // starts 2 past the name box's inclusive bottom, which leaves the 1-pixel gap counted in
    // textHeight.
    const QString line = lineMetrics.elidedText(q(texts->subtitle), Qt::ElideRight, room);
    painter.drawText(QRect(x, nameBox.bottom() + 2, room, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      line);
}

QSize HierarchyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The height is the name line, a 1-pixel gap, the subtitle line, twice the 2-pixel vertical
    // padding and 4 more pixels; the width comes from the base delegate.
    const int height = QFontMetrics(nameFont()).height() + 1 + QFontMetrics(lineFont()).height() + 2 * verticalPadding + 4;
    return {QStyledItemDelegate::sizeHint(option, index).width(), height};
}

}  // namespace quarn
