#include "app/ui/shell/ToastBar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/model/AppModel.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"

namespace quarn {
namespace {

constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 9;

}  // namespace

ToastBar::ToastBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model), animation_(this, "reveal") {
    setFont(Typography::font(TextStyle::callout));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_.setDuration(ToastBarPresenter::animationMs);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QPropertyAnimation::finished, this, [this] {
        if (reveal_ <= 0) hide();
    });
    connect(&model_, &AppModel::toastChanged, this, &ToastBar::showToast);
    if (parent != nullptr) parent->installEventFilter(this);
    hide();
    showToast();
}

void ToastBar::showToast() {
    const auto& toast = model_.toast();
    if (!toast) {
        shownId_.reset();
        if (!isVisible()) return;
        animation_.stop();
        animation_.setStartValue(reveal_);
        animation_.setEndValue(0.0);
        animation_.start();
        return;
    }
    if (shownId_ == toast->id) return;
    shownId_ = toast->id;
    look_ = ToastBarPresenter::look(toast->text, toast->isError);
    ++entrances_;
    animation_.stop();
    reveal_ = 0;
    place();
    show();
    raise();
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.start();
}

void ToastBar::setReveal(double reveal) {
    reveal_ = reveal;
    place();
    update();
}

QSize ToastBar::sizeHint() const {
    const QFontMetrics metrics(font());
    const QString text = look_ ? q(look_->text) : QString();
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding + 2, metrics.height() + 2 * verticalPadding};
}

void ToastBar::place() {
    QWidget* host = parentWidget();
    if (host == nullptr) return;
    QSize size = sizeHint();
    size.setWidth(std::min(size.width(), std::max(120, host->width() - 40)));
    const int restingY = host->height() - bottomPadding - size.height();
    const int y = restingY + static_cast<int>((1.0 - reveal_) * slideDistance);
    setGeometry((host->width() - size.width()) / 2, y, size.width(), size.height());
}

bool ToastBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void ToastBar::paintEvent(QPaintEvent*) {
    if (!look_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(reveal_, 0.0, 1.0));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor material = Palette::cardBackground(palette());
    material.setAlphaF(0.96f);
    painter.fillPath(capsule, material);
    painter.setPen(QPen(Palette::color(look_->border, palette(), look_->borderOpacity), 1));
    painter.drawPath(capsule);
    painter.setPen(Palette::color(Tint::primary, palette()));
    const QFontMetrics metrics(font());
    const QString text = metrics.elidedText(q(look_->text), Qt::ElideRight,
                                            width() - 2 * horizontalPadding);
    painter.drawText(rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0), Qt::AlignCenter, text);
}

}  // namespace quarn
