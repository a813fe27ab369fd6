/*
 * Paints the text part of roster cells, with a layout chosen by column: the app column shows an
 * app icon or kind symbol, then the elided name and an optional count; memory shows its figure
 * with an optional approximation mark; owner draws a rounded badge; every other column
 * right-aligns its text in the row's tint. paintText is the override the base delegate calls with
 * the box to fill. sizeHint keeps each row at least one body line tall with room around it, and
 * helpEvent answers tooltips on approximate memory cells before the base handler gets them.
 */
#include "app/ui/pages/now/RosterDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/present/common/KindBadgePresenter.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/AppIcons.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/now/RosterTableModel.h"
#include "kit/text/L10n.h"

namespace quarn {

void RosterDelegate::paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                               const QRect& box) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint is read for every column but only the default case uses it; the other cases choose
    // their own tints.
    const auto tint = static_cast<Tint>(index.data(RosterTableModel::tintRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();

    switch (index.column()) {
        case RosterTableModel::app: {
            // An app with an icon of its own shows it; the kind symbol
            // stands in the same slot for every other row.
            const int slot = 16;
            const int symbolSize = 12;
            // The pixel ratio is passed to both icon sources so their pixmaps can match the
            // density of the device being painted on.
            const double ratio = painter.device()->devicePixelRatioF();
            const QPixmap appIcon = AppIcons::pixmap(index.data(RosterTableModel::appIconRole).toString(), slot, ratio);
            // A null pixmap falls back to the kind symbol, centred in the same 16-pixel slot: (16
            // − 12) / 2 = 2 pixels in from the left.
            if (!appIcon.isNull()) {
                painter.drawPixmap(QRect(box.left(), box.center().y() - slot / 2 + 1, slot, slot), appIcon);
            } else {
                const QPixmap symbol = SymbolIcons::pixmap(index.data(RosterTableModel::symbolRole).toString(), symbolSize,
                                                           textColor(option, Tint::secondary), ratio);
                painter.drawPixmap(box.left() + (slot - symbolSize) / 2, box.center().y() - symbolSize / 2 + 1, symbol);
            }
            // The name starts 6 pixels past the slot whichever image was drawn, so names line up
            // across rows.
            int x = box.left() + slot + 6;
            const QString count = index.data(RosterTableModel::countRole).toString();
            QFont countFont = Typography::font(TextStyle::caption2);
            // The extra 7 pixels are the gap before the count; an empty count takes no room, so
            // the name may run to the box's right edge.
            const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(count) + 7;
            QFont nameFont = Typography::font(TextStyle::body, QFont::Medium);
            painter.setFont(nameFont);
            painter.setPen(textColor(option, Tint::primary));
            const QFontMetrics nameMetrics(nameFont);
            // With the box's right at 200, x at 30 and a 27-pixel count, the name gets 143 pixels;
            // a box too narrow gives 0 instead of a negative room.
            const int nameRoom = std::max(0, box.right() - x - countWidth);
            const QString name = nameMetrics.elidedText(text, Qt::ElideRight, nameRoom);
            // The name box is only as wide as the elided name, so the count sits 7 pixels after
            // the name's actual end rather than at the column's edge.
            const QRect nameBox(x, box.top(), nameMetrics.horizontalAdvance(name), box.height());
            painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
            if (!count.isEmpty()) {
                painter.setFont(countFont);
                painter.setPen(textColor(option, Tint::secondary));
                painter.drawText(QRect(nameBox.right() + 7, box.top(), countWidth, box.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, count);
            }
            break;
        }
        case RosterTableModel::memory: {
            QRect figureBox = box;
            // An approximate figure draws the mark against the right edge and ends the figure's
            // box 2 pixels before the mark.
            if (index.data(RosterTableModel::approximateRole).toBool()) {
                const QFont markFont = Typography::font(TextStyle::caption2);
                const int markWidth = QFontMetrics(markFont).horizontalAdvance(QStringLiteral("\u2248")) + 2;
                painter.setFont(markFont);
                painter.setPen(textColor(option, Tint::secondary));
                painter.drawText(QRect(box.right() - markWidth, box.top(), markWidth, box.height()),
                                  Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("\u2248"));
                figureBox.setRight(box.right() - markWidth - 2);
            }
            painter.setFont(Typography::monospacedDigits(Typography::font(TextStyle::body)));
            painter.setPen(textColor(option, Tint::primary));
            painter.drawText(figureBox, Qt::AlignRight | Qt::AlignVCenter, text);
            break;
        }
        case RosterTableModel::owner: {
            // The kind comes through kindRole as an int and is cast back; the presenter maps it to
            // the badge's label and tint.
            const auto kind = static_cast<Attribution::Kind>(index.data(RosterTableModel::kindRole).toInt());
            const KindBadgeContent badge = KindBadgePresenter::kind(kind);
            const QFont font = Typography::font(TextStyle::caption2, QFont::Medium);
            const QFontMetrics metrics(font);
            const QString label = q(badge.label);
            // The capsule hugs its label with 12 pixels to spare but is never wider than the cell;
            // the label inside is elided to width − 4.
            const int width = std::min(box.width(), metrics.horizontalAdvance(label) + 12);
            const int height = metrics.height() + 4;
            const QRectF capsule(box.left(), box.center().y() - height / 2.0 + 0.5, width, height);
            QPainterPath path;
            // A corner radius of half the height rounds each end into a full semicircle.
            path.addRoundedRect(capsule, height / 2.0, height / 2.0);
            // On a selected row the badge takes the selection's text colour to stay readable.
            const bool selected = option.state & QStyle::State_Selected;
            QColor ink = selected ? option.palette.color(QPalette::HighlightedText) : Palette::color(badge.tint, option.palette);
            QColor fill = ink;
            // The fill is the ink made translucent: 22% on a selected row, otherwise the
            // presenter's kind fill opacity.
            fill.setAlphaF(selected ? 0.22f : static_cast<float>(KindBadgePresenter::kindFillOpacity));
            painter.fillPath(path, fill);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(capsule, Qt::AlignCenter, metrics.elidedText(label, Qt::ElideRight, width - 4));
            break;
        }
        default: {
            // Any column other than app, memory and owner lands here and is elided on the right
            // when its box is too narrow.
            painter.setFont(Typography::monospacedDigits(Typography::font(TextStyle::body)));
            painter.setPen(textColor(option, tint));
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter,
                              painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
            break;
        }
    }
}

QSize RosterDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least one body line plus 10 pixels: a 17-pixel line gives rows of at least 27 pixels,
    // even when the base hint is smaller.
    size.setHeight(std::max(size.height(), QFontMetrics(Typography::font(TextStyle::body)).height() + 10));
    return size;
}

bool RosterDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    // Only a tooltip over an approximate memory cell is answered here; returning true stops the
    // base class from also showing the cell's own tooltip text.
    if (event->type() == QEvent::ToolTip && index.column() == RosterTableModel::memory &&
        index.data(RosterTableModel::approximateRole).toBool()) {
        QToolTip::showText(event->globalPos(), q(T("Some processes only expose RSS, not footprint")),
                           view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace quarn
