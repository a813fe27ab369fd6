#include "app/ui/pages/timeline/IncidentCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"

namespace quarn {
namespace {

// A text on a capsule of its own colour at 14 % opacity.
class Capsule : public TintedLabel {
public:
    Capsule(const QString& text, Tint tint, QWidget* parent) : TintedLabel(text, TextStyle::caption2, tint, parent) {
        setFont(Typography::font(TextStyle::caption2, QFont::Medium));
        setContentsMargins(6, 2, 6, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::color(tint(), window()->palette(), 0.14));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.end();
        TintedLabel::paintEvent(event);
    }
};

}  // namespace

IncidentCard::IncidentCard(const IncidentCardContent& content, QWidget* parent) : QWidget(parent), content_(content) {
    auto* outer = new QHBoxLayout(this);
    // The severity bar is painted in the left margin.
    outer->setContentsMargins(10 + 3 + 10, 10, 10, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    outer->addLayout(column);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* when = new TintedLabel(q(content_.when), TextStyle::callout, Tint::primary, this);
    when->setFont(Typography::monospacedDigits(Typography::font(TextStyle::callout, QFont::DemiBold)));
    top->addWidget(when);
    top->addWidget(new Capsule(q(content_.severity), content_.severityTint, this));
    top->addWidget(new TintedLabel(q(content_.minutes), TextStyle::caption2, Tint::secondary, this));
    top->addStretch(1);
    auto* figures = new TintedLabel(q(content_.figures), TextStyle::caption2, Tint::secondary, this);
    figures->setFont(Typography::monospacedDigits(figures->font()));
    top->addWidget(figures);
    column->addLayout(top);

    for (const auto& process : content_.processes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new TintedLabel(q(process.name), TextStyle::caption, Tint::primary, this));
        if (process.attribution) {
            row->addWidget(new TintedLabel(q(*process.attribution), TextStyle::caption2, Tint::secondary, this));
        }
        row->addStretch(1);
        auto* memory = new TintedLabel(q(process.memory), TextStyle::caption2, Tint::secondary, this);
        memory->setFont(Typography::monospacedDigits(memory->font()));
        row->addWidget(memory);
        column->addLayout(row);
    }
}

void IncidentCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = window()->palette();
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QColor fill = Palette::controlBackground(colours);
    fill.setAlphaF(0.45f * fill.alphaF());
    painter.fillPath(card, fill);
    painter.setPen(QPen(Palette::separator(colours), 1));
    painter.drawPath(card);
    // The severity bar: as tall as the content, inside the padding.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::color(content_.severityTint, colours));
    painter.drawRoundedRect(QRectF(10, 10, 3, height() - 20), 2, 2);
}

}  // namespace quarn
