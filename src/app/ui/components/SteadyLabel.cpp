#include "app/ui/components/SteadyLabel.h"

#include <QEvent>
#include <QResizeEvent>

#include "app/ui/components/TintedLabel.h"

namespace quarn {

SteadyLabel::SteadyLabel(TextStyle style, Tint tint, QWidget* parent)
    : QWidget(parent), label_(new TintedLabel(QString(), style, tint, this)) {
    label_->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SteadyLabel::text() const { return label_->text(); }

void SteadyLabel::setText(const QString& text) { label_->setText(text); }

QSize SteadyLabel::sizeHint() const { return label_->sizeHint(); }

QSize SteadyLabel::minimumSizeHint() const {
    minimum_ = label_->minimumSizeHint();
    return minimum_;
}

int SteadyLabel::heightForWidth(int width) const { return label_->heightForWidth(width); }

bool SteadyLabel::event(QEvent* event) {
    // The label, having no layout around it, asks this box for a pass.
    if (event->type() != QEvent::LayoutRequest) return QWidget::event(event);
    const QSize minimum = label_->minimumSizeHint();
    const int textHeight = label_->heightForWidth(width());
    if (minimum != minimum_ || textHeight != textHeight_) {
        textHeight_ = textHeight;
        passed_ = false;
        updateGeometry();
    } else {
        // The layouts above keep measurements of the old text; at this
        // width they still hold, and at another the next resize asks again.
        passed_ = true;
    }
    label_->setGeometry(rect());
    return true;
}

void SteadyLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setGeometry(rect());
    textHeight_ = label_->heightForWidth(width());
    if (passed_ && event->oldSize().width() != width()) {
        passed_ = false;
        updateGeometry();
    }
}

}  // namespace quarn
