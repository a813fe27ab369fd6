/*
 * Draws an owner kind as a capsule. The presenter turns the kind into a label and a tint; sizeHint
 * measures that label in the caption font, and paintEvent fills a rounded box at the kind's fill
 * opacity and writes the label in the full tint. setKind swaps the content and asks for new
 * geometry, since the label's width can change.
 */
#include "app/ui/components/KindBadge.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"

namespace quarn {

KindBadge::KindBadge(Attribution::Kind kind, QWidget* parent) : QWidget(parent), content_(KindBadgePresenter::kind(kind)) {
    setFont(Typography::font(TextStyle::caption2, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KindBadge::setKind(Attribution::Kind kind) {
    content_ = KindBadgePresenter::kind(kind);
    updateGeometry();
    update();
}

QSize KindBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    // The padding is 12 pixels across (6 each side) and 4 down; a label 40 wide with a font height
    // of 14 gives 52 by 18.
    return {metrics.horizontalAdvance(q(content_.label)) + 12, metrics.height() + 4};
}

void KindBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    // A radius of half the box height makes both ends fully round.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, Palette::color(content_.tint, palette(), KindBadgePresenter::kindFillOpacity));
    painter.setPen(Palette::color(content_.tint, palette()));
    painter.drawText(rect(), Qt::AlignCenter, q(content_.label));
}

}  // namespace quarn
