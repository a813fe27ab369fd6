/*
 * Paints the growth table's cells by column, reading the text, subtitle, tint and second value
 * that the table model returns under its custom roles. The name column stacks a medium body line
 * over an optional caption line and centres the pair in the box. The first-last column draws the
 * first value, an 8-pixel arrow and the second value in one row. Every other column takes its tint
 * from the tint role and switches to a smaller font when the subtitle role is true. The size hint
 * keeps rows tall enough for two lines.
 */
#include "app/ui/pages/growth/GrowthCellDelegate.h"

#include <QPainter>

#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/growth/GrowthTableModel.h"

namespace quarn {

void GrowthCellDelegate::paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const QRect& box) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    switch (index.column()) {
        case GrowthTableModel::name: {
            const QString subtitle = index.data(GrowthTableModel::subtitleRole).toString();
            QFont main = Typography::font(TextStyle::body, QFont::Medium);
            QFont small = Typography::font(TextStyle::caption2);
            const QFontMetrics mainMetrics(main);
            const QFontMetrics smallMetrics(small);
            // The block is the main line plus, only when a subtitle exists, a 1-pixel gap and the
            // caption line; with lines of 17 and 13 pixels that is 31, so a 40-pixel box starts it
            // 4 pixels below its top.
            const int height = mainMetrics.height() + (subtitle.isEmpty() ? 0 : 1 + smallMetrics.height());
            int y = box.top() + (box.height() - height) / 2;
            painter.setFont(main);
            painter.setPen(textColor(option, Tint::primary));
            painter.drawText(QRect(box.left(), y, box.width(), mainMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             mainMetrics.elidedText(text, Qt::ElideRight, box.width()));
            if (!subtitle.isEmpty()) {
                // The caption starts 1 pixel below the main line, the same gap counted in the
                // block's height above.
                y += mainMetrics.height() + 1;
                painter.setFont(small);
                painter.setPen(textColor(option, Tint::secondary));
                painter.drawText(QRect(box.left(), y, box.width(), smallMetrics.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(subtitle, Qt::ElideRight, box.width()));
            }
            break;
        }
        case GrowthTableModel::firstLast: {
            const QFont font = Typography::monospacedDigits(Typography::font(TextStyle::callout));
            const QFontMetrics metrics(font);
            painter.setFont(font);
            painter.setPen(textColor(option, Tint::primary));
            int x = box.left();
            painter.drawText(QRect(x, box.top(), box.width(), box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            // The first text is left-aligned, so its visible end is its measured advance; the
            // arrow starts 4 pixels after that.
            x += metrics.horizontalAdvance(text) + 4;
            const QPixmap arrow = SymbolIcons::pixmap(QStringLiteral("arrow.right"), 8, textColor(option, Tint::tertiary),
                                                      painter.device()->devicePixelRatioF());
            // Subtracting half the arrow's 8-pixel size centres it on the box's middle.
            painter.drawPixmap(x, box.center().y() - 4, arrow);
            // Skip the arrow and another 4-pixel gap; the second value gets the rest of the width
            // up to the box's right edge.
            x += 8 + 4;
            painter.drawText(QRect(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             index.data(GrowthTableModel::secondValueRole).toString());
            break;
        }
        default: {
            const QVariant tintValue = index.data(GrowthTableModel::tintRole);
            // Cells that return no tint role fall back to the primary colour.
            const Tint tint = tintValue.isValid() ? static_cast<Tint>(tintValue.toInt()) : Tint::primary;
            // In these columns the subtitle role is a "draw small" flag rather than a text: small
            // secondary columns return true, and so does the rate column when its rate is
            // unreliable.
            const bool small = index.data(GrowthTableModel::subtitleRole).toBool();
            QFont font = Typography::monospacedDigits(Typography::font(small ? TextStyle::caption2 : TextStyle::callout));
            // Owner always uses the caption font, without monospaced digits, whatever the small
            // flag says.
            if (index.column() == GrowthTableModel::owner) font = Typography::font(TextStyle::caption);
            painter.setFont(font);
            painter.setPen(textColor(option, tint));
            // The alignment comes from the model's alignment role for the cell.
            const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
            const QFontMetrics metrics(font);
            // A small text (the start date, the rate's note) takes the row's
            // two lines rather than being cut when its column is narrow.
            if (small && metrics.horizontalAdvance(text) > box.width()) {
                painter.drawText(box, static_cast<int>(alignment) | Qt::TextWordWrap, text);
                break;
            }
            // Everything else stays on one line, cut with an ellipsis at the right to the box
            // width.
            painter.drawText(box, static_cast<int>(alignment), metrics.elidedText(text, Qt::ElideRight, box.width()));
            break;
        }
    }
}

// The width comes from the base delegate; the height is at least one body line plus one caption
// line plus 10 pixels, so the two-line name and any wrapped small text fit.
QSize GrowthCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int twoLines = QFontMetrics(Typography::font(TextStyle::body)).height() +
                         QFontMetrics(Typography::font(TextStyle::caption2)).height() + 10;
    size.setHeight(std::max(size.height(), twoLines));
    return size;
}

}  // namespace quarn
