/*
 * Shows an app group's memory as a monospaced figure followed by an "≈" mark. setGroup, also run
 * by the constructor, takes the text, the approximate flag and the help from the presenter and
 * updates both labels.
 */
#include "app/ui/components/MemoryText.h"

#include <QHBoxLayout>

#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"

namespace quarn {

MemoryText::MemoryText(const AppGroup& group, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    figure_ = new TintedLabel(Tint::primary, this);
    figure_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::body)));
    mark_ = new TintedLabel(QStringLiteral("\u2248"), TextStyle::caption2, Tint::secondary, this);
    row->addWidget(figure_, 0, Qt::AlignVCenter);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    setGroup(group);
}

void MemoryText::setGroup(const AppGroup& group) {
    content_ = KindBadgePresenter::memory(group);
    figure_->setText(q(content_.text));
    // The mark is hidden, not removed, when the figure is exact. Its tooltip carries the
    // explanation.
    mark_->setVisible(content_.approximate);
    mark_->setToolTip(q(content_.help));
}

}  // namespace quarn
