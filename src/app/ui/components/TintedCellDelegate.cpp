#include "app/ui/components/TintedCellDelegate.h"

#include <QApplication>
#include <QPainter>

#include "app/ui/components/Palette.h"

namespace quarn {
namespace {

// Space between the cell's edges and its text, pixels.
constexpr int sidePadding = 8;

}  // namespace

void TintedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    painter->save();
    paintText(*painter, option, index, option.rect.adjusted(sidePadding, 0, -sidePadding, 0));
    painter->restore();
}

QColor TintedCellDelegate::textColor(const QStyleOptionViewItem& option, Tint tint) {
    if (option.state & QStyle::State_Selected) return option.palette.color(QPalette::HighlightedText);
    return Palette::color(tint, option.palette);
}

}  // namespace quarn
