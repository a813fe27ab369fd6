/*
 * Builds a two-line figure tile: a 9-point title in the secondary tint above an 11-point
 * medium-weight value with monospaced digits. setContent fills both labels and recolours only the
 * value, and the getters read back what the labels now hold.
 */
#include "app/ui/menubar/MenuChip.h"

#include <QVBoxLayout>

#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"

namespace quarn {

MenuChip::MenuChip(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    title_ = new TintedLabel(Tint::secondary, this);
    QFont titleFont = font();
    titleFont.setPointSizeF(9);
    title_->setFont(titleFont);
    value_ = new TintedLabel(Tint::primary, this);
    QFont valueFont = font();
    valueFont.setPointSizeF(11);
    valueFont.setWeight(QFont::Medium);
    value_->setFont(Typography::monospacedDigits(valueFont));
    column->addWidget(title_);
    column->addWidget(value_);
    // Expanding horizontally lets the tiles placed in one row split that row's width among
    // themselves.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MenuChip::setContent(const ChipContent& content) {
    title_->setText(q(content.title));
    value_->setText(q(content.value));
    value_->setTint(content.tint);
}

QString MenuChip::title() const { return title_->text(); }
QString MenuChip::value() const { return value_->text(); }
Tint MenuChip::tint() const { return value_->tint(); }

}  // namespace quarn
