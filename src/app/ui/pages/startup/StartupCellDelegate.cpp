/*
 * Paints the startup table's App and Item cells and hands every other column to the plain styled
 * delegate. The App cell draws a 12-pixel symbol, tinted by the row's tint role, and then the
 * elided name. The Item cell stacks the label over an optional program line and centres the pair
 * vertically.
 */
#include "app/ui/pages/startup/StartupCellDelegate.h"

#include <QPainter>

#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/startup/StartupTableModel.h"

namespace quarn {

StartupCellDelegate::StartupCellDelegate(QObject* parent) : TintedCellDelegate(parent, QMargins(6, 2, 6, 2)) {}

void StartupCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const int column = index.column();
    // Columns other than App and Item go straight to QStyledItemDelegate and bypass
    // TintedCellDelegate's drawing.
    if (column != StartupTableModel::appColumn && column != StartupTableModel::itemColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TintedCellDelegate::paint(painter, option, index);
}

void StartupCellDelegate::paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const QRect& area) const {
    if (index.column() == StartupTableModel::appColumn) {
        const int size = 12;
        const auto tint = static_cast<Tint>(index.data(StartupTableModel::tintRole).toInt());
        // The icon's top is half its size above the area's centre, 6 px for size 12. It is drawn
        // at the device's pixel ratio.
        painter.drawPixmap(area.left(), area.center().y() - size / 2,
                            SymbolIcons::pixmap(index.data(StartupTableModel::symbolRole).toString(), size,
                                                textColor(option, tint), painter.device()->devicePixelRatioF()));
        // The name starts 17 px in, the 12-px icon plus a 5-px gap, and is elided to the width
        // that is left.
        const QRect text = area.adjusted(size + 5, 0, 0, 0);
        painter.setFont(Typography::font(TextStyle::body));
        painter.setPen(textColor(option, Tint::primary));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter.fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    } else {
        const QString program = index.data(StartupTableModel::programRole).toString();
        const QFont labelFont = Typography::font(TextStyle::body, QFont::Medium);
        const QFont programFont = Typography::font(TextStyle::caption2);
        const int labelHeight = QFontMetrics(labelFont).height();
        // With no program line only the label is centred. Otherwise the block gains the program's
        // font height plus a 2-px gap.
        const int programHeight = program.isEmpty() ? 0 : QFontMetrics(programFont).height() + 2;
        // For example, with an area height of 40, a label of 16 and a program line of 13+2, top is
        // (40-16-15)/2 = 4 px below the area's top.
        int top = area.top() + (area.height() - labelHeight - programHeight) / 2;
        painter.setFont(labelFont);
        painter.setPen(textColor(option, Tint::primary));
        painter.drawText(QRect(area.left(), top, area.width(), labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          painter.fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, area.width()));
        if (!program.isEmpty()) {
            top += labelHeight + 2;
            painter.setFont(programFont);
            painter.setPen(textColor(option, Tint::secondary));
            painter.drawText(QRect(area.left(), top, area.width(), programHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              painter.fontMetrics().elidedText(program, Qt::ElideMiddle, area.width()));
        }
    }
}

}  // namespace quarn
