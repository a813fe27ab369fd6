#include "app/ui/components/EmptyHint.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
namespace {

constexpr int symbolSize = 34;
constexpr int messageWidth = 420;

}  // namespace

EmptyHint::EmptyHint(const QString& icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), icon_(icon) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    symbol_ = new TintedLabel(Tint::tertiary, this);
    symbol_->setAlignment(Qt::AlignCenter);
    title_ = new TintedLabel(title, TextStyle::headline, Tint::primary, this);
    title_->setAlignment(Qt::AlignCenter);
    message_ = new TintedLabel(message, TextStyle::callout, Tint::secondary, this);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    // A wrapping label placed by alignment would shrink to its narrowest
    // width; it gets the full measure and centres its lines instead.
    message_->setFixedWidth(messageWidth);
    message_->setVisible(!message.isEmpty());
    holdMessageHeight();
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addWidget(title_, 0, Qt::AlignHCenter);
    column->addWidget(message_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    drawIcon();
}

QString EmptyHint::title() const { return title_->text(); }
QString EmptyHint::message() const { return message_->text(); }

void EmptyHint::setTexts(const QString& title, const QString& message) {
    if (title == title_->text() && message == message_->text()) return;
    title_->setText(title);
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    holdMessageHeight();
}

void EmptyHint::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) drawIcon();
    if (event->type() == QEvent::FontChange) holdMessageHeight();
    QWidget::changeEvent(event);
}

// Box layouts size a wrapping label from its one-line hint, so in a page that
// is short of room the lines were squeezed over each other; the label asks
// for the height its wrapped lines really take at the fixed width.
// Without a message the label has no height for any width (Qt answers -1),
// which is no minimum at all.
void EmptyHint::holdMessageHeight() {
    message_->setMinimumHeight(std::max(0, message_->heightForWidth(messageWidth)));
}

void EmptyHint::drawIcon() {
    symbol_->setPixmap(SymbolIcons::pixmap(icon_, symbolSize, Palette::color(Tint::tertiary, palette()),
                                           devicePixelRatioF()));
}

}  // namespace quarn
