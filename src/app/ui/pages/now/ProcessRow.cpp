/*
 * A widget row for one process: name and a monospaced subtitle on the left, memory and metric on
 * the right, a rounded tint while hovered, and a context menu. setProcess recomputes the texts
 * through ProcessRowPresenter for the given time and rewrites the labels only when they differ.
 * The menu passes each chosen action, with a copy of the process, to the handler given at
 * construction.
 */
#include "app/ui/pages/now/ProcessRow.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/pages/process/ProcessMenuBuilder.h"

namespace quarn {

// A one-line label that cuts its text with "…" to the width it is given.
class ElidedLabel final : public TintedLabel {
public:
    using TintedLabel::TintedLabel;

    void setFullText(const QString& text) {
        full_ = text;
        elide();
    }

protected:
    // The base handler runs first, so elide() sees the new width.
    void resizeEvent(QResizeEvent* event) override {
        TintedLabel::resizeEvent(event);
        elide();
    }

private:
    // A negative width is clamped to 0.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }

    QString full_;
};

ProcessRow::ProcessRow(const EnrichedProcess& process, double now, Handler onAction, QWidget* parent)
    : QWidget(parent), onAction_(std::move(onAction)) {
    setObjectName("processRow");
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);

    auto* leading = new QVBoxLayout;
    leading->setSpacing(1);
    name_ = new ElidedLabel(QString(), TextStyle::callout, Tint::primary);
    name_->setMinimumWidth(40);
    // The Ignored horizontal policy keeps a long name from widening the row; the label takes the
    // width the layout gives and elides to it.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary);
    subtitle_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
    leading->addWidget(name_);
    leading->addWidget(subtitle_);
    // The stretch goes to the left column, so the memory and metric column keeps its natural
    // width.
    row->addLayout(leading, 1);
    row->addSpacing(6);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(1);
    memory_ = new TintedLabel(QString(), TextStyle::callout, Tint::primary);
    memory_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::callout)));
    memory_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    metric_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary);
    metric_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trailing->addWidget(memory_);
    trailing->addWidget(metric_);
    row->addLayout(trailing);

    setProcess(process, now);
}

void ProcessRow::setProcess(const EnrichedProcess& process, double now) {
    process_ = process;
    const ProcessRowTexts texts = ProcessRowPresenter::texts(process_, now);
    // The empty-tooltip check forces the first fill, even when the new texts equal the
    // default-constructed texts_.
    if (texts == texts_ && !name_->toolTip().isEmpty()) return;
    texts_ = texts;
    name_->setToolTip(plainToolTip(QString::fromStdString(texts_.name)));
    name_->setFullText(QString::fromStdString(texts_.name));
    subtitle_->setText(QString::fromStdString(texts_.subtitle));
    memory_->setText(QString::fromStdString(texts_.memoryText));
    metric_->setText(QString::fromStdString(texts_.metricText));
}

void ProcessRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QWidget::enterEvent(event);
}

void ProcessRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void ProcessRow::paintEvent(QPaintEvent* event) {
    if (hovering_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A 5% tint of the window palette's primary colour, drawn with 6-pixel rounded corners.
        painter.setBrush(Palette::color(Tint::primary, window()->palette(), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The base paint runs after the tint, so the labels are drawn above it.
    QWidget::paintEvent(event);
}

QMenu* ProcessRow::makeMenu() {
    // The menu acts on the process as it was when it opened, even if a
    // sample replaces the row meanwhile; it belongs to the window so a
    // rebuilt list does not close it.
    const EnrichedProcess snapshot = process_;
    // The handler is copied too, so the menu's slot does not depend on this row.
    const Handler handler = onAction_;
    return ProcessMenuBuilder::make(
        ProcessMenu::inspectorRow(), [handler, snapshot](ProcessAction action) { handler(action, snapshot); },
        window());
}

void ProcessRow::contextMenuEvent(QContextMenuEvent* event) {
    if (QMenu* menu = makeMenu()) menu->popup(event->globalPos());
    // The event is accepted even when no menu is made, so it does not pass on to the parent.
    event->accept();
}

}  // namespace quarn
