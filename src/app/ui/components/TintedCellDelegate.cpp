/*
 * Draws an item-view cell in two passes: the style paints the background, selection and focus with
 * the text and icon removed, and then the subclass's paintText draws the text inside the padded
 * cell.
 */
#include "app/ui/components/TintedCellDelegate.h"

#include <QApplication>
#include <QPainter>

#include "app/ui/components/Palette.h"

namespace quarn {

TintedCellDelegate::TintedCellDelegate(QObject* parent, QMargins padding)
    : QStyledItemDelegate(parent), padding_(padding) {}

void TintedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // With text and icon cleared, CE_ItemViewItem draws only the cell's frame parts, so the text
    // is not drawn twice.
    base.text.clear();
    base.icon = QIcon();
    const QWidget* widget = option.widget;
    // The view's style is used when one is known, so the cells match it; the application style is
    // the fallback.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    // save and restore keep the subclass's pen, font and clip changes from reaching the next cell.
    painter->save();
    paintText(*painter, option, index, option.rect.marginsRemoved(padding_));
    painter->restore();
}

QColor TintedCellDelegate::textColor(const QStyleOptionViewItem& option, Tint tint) {
    // On a selected row the tint gives way to the highlighted-text colour of the cell's palette.
    if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
    return Palette::color(tint, option.palette);
}

}  // namespace quarn
