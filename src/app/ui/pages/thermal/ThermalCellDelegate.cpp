/*
 * Draws the text of one heat-table cell inside the box that the TintedCellDelegate base gives it.
 * A name cell stacks a medium-weight name, an optional teal "self" mark after it and a smaller
 * tertiary kind line, centred vertically as one block. A figure cell draws right-aligned text with
 * monospaced digits in the tint and style from the model's roles. When a role is missing, the tint
 * falls back to primary and the style to callout.
 */
#include "app/ui/pages/thermal/ThermalCellDelegate.h"

#include <QPainter>

#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"
#include "app/ui/pages/thermal/ThermalTableModel.h"
#include "kit/text/L10n.h"

namespace quarn {

void ThermalCellDelegate::paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                 const QRect& box) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() == static_cast<int>(HeatColumn::name)) {
        const QFont main = Typography::font(TextStyle::body, QFont::Medium);
        const QFont small = Typography::font(TextStyle::caption2);
        const QFont mark = Typography::font(TextStyle::caption2, QFont::DemiBold);
        const QFontMetrics mainMetrics(main);
        const QFontMetrics smallMetrics(small);
        const QString kind = index.data(ThermalTableModel::kindRole).toString();
        const bool self = index.data(ThermalTableModel::selfRole).toBool();
        const QString selfText = q(T("self"));
        // The mark's width includes a 5-pixel gap. The name is elided to the box width minus this
        // amount, so the mark always fits after it.
        const int markWidth = self ? QFontMetrics(mark).horizontalAdvance(selfText) + 5 : 0;
        // For example, a 17-pixel main line and a 13-pixel kind line give a block of 31 pixels;
        // with no kind, the block is 17 pixels.
        const int height = mainMetrics.height() + (kind.isEmpty() ? 0 : 1 + smallMetrics.height());
        // In a 38-pixel box, a 31-pixel block starts 3 pixels below the top, so the two lines sit
        // centred together.
        int y = box.top() + (box.height() - height) / 2;
        const QString name = mainMetrics.elidedText(text, Qt::ElideRight, box.width() - markWidth);
        painter.setFont(main);
        painter.setPen(textColor(option, Tint::primary));
        painter.drawText(QRect(box.left(), y, box.width(), mainMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (self) {
            painter.setFont(mark);
            painter.setPen(textColor(option, Tint::teal));
            // The mark starts 5 pixels after the elided name's actual advance, not at a fixed
            // column.
            painter.drawText(QRect(box.left() + mainMetrics.horizontalAdvance(name) + 5, y, markWidth, mainMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, selfText);
        }
        if (!kind.isEmpty()) {
            y += mainMetrics.height() + 1;
            painter.setFont(small);
            painter.setPen(textColor(option, Tint::tertiary));
            painter.drawText(QRect(box.left(), y, box.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, kind);
        }
    } else {
        const QVariant tintValue = index.data(ThermalTableModel::tintRole);
        const QVariant styleValue = index.data(ThermalTableModel::styleRole);
        // The average column answers no tint role, so it is drawn in primary with the callout
        // style.
        const Tint tint = tintValue.isValid() ? static_cast<Tint>(tintValue.toInt()) : Tint::primary;
        const TextStyle textStyle = styleValue.isValid() ? static_cast<TextStyle>(styleValue.toInt()) : TextStyle::callout;
        // Monospaced digits keep the figures lined up from row to row in the right-aligned
        // columns.
        const QFont font = Typography::monospacedDigits(Typography::font(textStyle));
        painter.setFont(font);
        painter.setPen(textColor(option, tint));
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

}  // namespace quarn
