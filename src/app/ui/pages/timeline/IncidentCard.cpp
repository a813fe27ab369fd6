/*
 * Builds the card for one incident from already formatted IncidentCardContent: a top row with the
 * start time, a severity capsule, the duration and the figures, then one row per listed process
 * with its name, an optional attribution and its memory. The severity bar is not a widget:
 * paintEvent draws it into the left margin that the constructor reserves, so that margin and the
 * painted rectangle must change together. The content is kept in content_ because paintEvent reads
 * its tint on every paint.
 */
#include "app/ui/pages/timeline/IncidentCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/components/CapsuleLabel.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"

namespace quarn {

IncidentCard::IncidentCard(const IncidentCardContent& content, QWidget* parent) : Card(Card::listed(), parent), content_(content) {
    auto* outer = new QHBoxLayout(this);
    // The severity bar is painted in the left margin.
    outer->setContentsMargins(10 + 3 + 10, 10, 10, 10);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    outer->addLayout(column);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* when = new TintedLabel(q(content_.when), TextStyle::callout, Tint::primary, this);
    // Monospaced digits give times of the same length the same width, so the rows of stacked cards
    // line up.
    when->setFont(Typography::monospacedDigits(Typography::font(TextStyle::callout, QFont::DemiBold)));
    top->addWidget(when);
    top->addWidget(new CapsuleLabel(q(content_.severity), content_.severityTint, 0.14, this, QFont::Medium, QMargins(6, 2, 6, 2)));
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
        // The attribution is optional; without it the row holds only the name and, pushed right by
        // the stretch, the memory.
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

void IncidentCard::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    // The severity bar: as tall as the content, inside the padding.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The colour is looked up in the top-level window's palette on each paint, not once at
    // construction.
    painter.setBrush(Palette::color(content_.severityTint, window()->palette()));
    // The bar spans the card minus 10 px at the top and at the bottom, matching the layout
    // margins. For example, a card 80 px tall gets a bar 60 px tall starting at y 10.
    painter.drawRoundedRect(QRectF(10, 10, 3, height() - 20), 2, 2);
}

}  // namespace quarn
