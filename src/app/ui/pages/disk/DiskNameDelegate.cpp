/*
 * Paints the disk table's name cell on top of TintedCellDelegate: a tinted symbol, the name cut at
 * the right, an orange badge capsule and a "?" marker, each read from DiskTableModel roles. Room
 * for the badge and the marker is set aside before the name is elided, so both stay visible in a
 * narrow column.
 */
#include "app/ui/pages/disk/DiskNameDelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/components/Palette.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/disk/DiskTableModel.h"

namespace quarn {
namespace {

constexpr int symbolSize = 12;
constexpr int gap = 7;

}  // namespace

DiskNameDelegate::DiskNameDelegate(QObject* parent) : TintedCellDelegate(parent, QMargins(8, 0, 6, 0)) {}

void DiskNameDelegate::paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 const QRect& area) const {
    const QPalette& palette = option.palette;
    // When selected, the badge and text take colours that stay readable on the highlight.
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    int x = area.left();
    const int middle = area.center().y();

    // The tint role holds the Tint as an int.
    const auto tint = static_cast<Tint>(index.data(DiskTableModel::tintRole).toInt());
    const QColor symbolColor = textColor(option, tint);
    const QPixmap symbol = SymbolIcons::pixmap(index.data(DiskTableModel::symbolRole).toString(), symbolSize,
                                               symbolColor, painter.device()->devicePixelRatioF());
    // The symbol is centred on the cell's middle line.
    painter.drawPixmap(x, middle - symbolSize / 2, symbol);
    x += symbolSize + gap;

    const QString badge = index.data(DiskTableModel::badgeRole).toString();
    const bool marker = index.data(DiskTableModel::markerRole).toBool();
    const QFont captionFont = Typography::font(TextStyle::caption2);
    const QFontMetrics captionMetrics(captionFont);
    // The capsule is the text plus 5 pixels on each side, then a gap; an empty badge takes no
    // room.
    const int badgeWidth = badge.isEmpty() ? 0 : captionMetrics.horizontalAdvance(badge) + 10 + gap;
    const int markerWidth = marker ? captionMetrics.horizontalAdvance(QStringLiteral("?")) + gap : 0;

    const QFont nameFont = Typography::font(TextStyle::body, QFont::Medium);
    painter.setFont(nameFont);
    const QFontMetrics nameMetrics(nameFont);
    // Example: right edge 300, x at 27 after the symbol, 50 for the badge and 14 for the marker
    // leaves 209 for the name.
    const int nameRoom = std::max(0, area.right() - x - badgeWidth - markerWidth);
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameRoom);
    painter.setPen(textColor(option, Tint::primary));
    painter.drawText(QRect(x, area.top(), nameRoom, area.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    // x moves by the width of the name as drawn, so the badge sits right after a short name rather
    // than at the end of nameRoom.
    x += nameMetrics.horizontalAdvance(name) + gap;

    painter.setFont(captionFont);
    if (!badge.isEmpty()) {
        const int width = captionMetrics.horizontalAdvance(badge) + 10;
        const int height = captionMetrics.height() + 2;
        const QRectF capsule(x, middle - height / 2.0, width, height);
        QPainterPath path;
        path.addRoundedRect(capsule, height / 2.0, height / 2.0);
        painter.setRenderHint(QPainter::Antialiasing);
        // On the selection colour the orange would fade, so the capsule takes the selection's text colour.
        const QColor ink = selected ? palette.color(QPalette::HighlightedText) : Palette::color(Tint::orange, palette);
        QColor fill = ink;
        // The fill is the ink at low alpha, a little stronger on the selection colour.
        fill.setAlphaF(selected ? 0.22f : 0.14f);
        painter.fillPath(path, fill);
        painter.setPen(ink);
        painter.drawText(capsule, Qt::AlignCenter, badge);
        x += width + gap;
    }
    if (marker) {
        painter.setPen(textColor(option, Tint::tertiary));
        painter.drawText(QRect(x, area.top(), area.right() - x, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QStringLiteral("?"));
    }
}

QSize DiskNameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds the symbol, three gaps and 80 more pixels to the base text hint.
    size.setWidth(size.width() + symbolSize + 3 * gap + 80);
    return size;
}

}  // namespace quarn
