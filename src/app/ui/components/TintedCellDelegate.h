// Base of the table and tree delegates that draw their own cell text in
// presenter tints: the style paints the cell's background, selection and
// focus (without its text or icon), then the page's delegate lays its text
// out inside the padded cell.
#pragma once

#include <QMargins>
#include <QStyledItemDelegate>

#include "app/present/common/Tint.h"

namespace quarn {

class TintedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `padding`: the space between the cell's edges and its text.
    explicit TintedCellDelegate(QObject* parent = nullptr, QMargins padding = QMargins(8, 0, 8, 0));

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The colour of text in a tint; a selected row's highlighted text colour instead.
    static QColor textColor(const QStyleOptionViewItem& option, Tint tint);

protected:
    // Draws the cell's text within box (the cell less its padding); the
    // painter's state is restored afterwards.
    virtual void paintText(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                           const QRect& box) const = 0;

private:
    QMargins padding_;
};

}  // namespace quarn
