/*
 * Shows a card on Docker's memory and disk impact. The presenter builds the content from the kind,
 * memory and series set through setInputs and from the model's Docker summary. redraw rebuilds the
 * card's rows from scratch each time it runs: at construction, on setInputs, on the model's
 * dockerChanged and on a language change. The refresh button only asks the model for a new
 * summary; the redraw follows from the model's signal.
 */
#include "app/ui/pages/growth/DockerImpactCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/InspectorState.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
DockerImpactCard::DockerImpactCard(AppModel& model, QWidget* parent) : Card(Card::tinted(Tint::blue), parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("dockerSymbol"));
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("shippingbox.fill"), 16,
                                          Palette::color(Tint::blue, palette()), devicePixelRatioF()));
    heading_ = new TintedLabel(QString(), TextStyle::headline, Tint::primary, this);
    badge_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, this);
    badge_->setContentsMargins(6, 2, 6, 2);
    // A translucent grey capsule behind the badge text.
    badge_->setStyleSheet(QStringLiteral("background: rgba(128,128,128,26); border-radius: 7px;"));
    refresh_ = new QToolButton(this);
    refresh_->setAutoRaise(true);
    refresh_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::secondary, palette())));
    // Never disabled: each press asks the model for another read.
    connect(refresh_, &QToolButton::clicked, this, [this] { model_.inspector().loadDockerSummary(); });
    header->addWidget(symbol);
    header->addWidget(heading_);
    header->addStretch(1);
    header->addWidget(badge_);
    header->addWidget(refresh_);
    layout->addLayout(header);

    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(10);
    layout->addWidget(body_);
    layout->addWidget(new Divider(this));
    advice_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    advice_->setWordWrap(true);
    layout->addWidget(advice_);
    footnote_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    footnote_->setWordWrap(true);
    layout->addWidget(footnote_);

    // Every change to the model's Docker summary rebuilds the card.
    connect(&model_.inspector(), &InspectorState::dockerChanged, this, &DockerImpactCard::redraw);
    redraw();
}

void DockerImpactCard::setInputs(DockerCardKind kind, int64_t memory, const std::vector<SeriesPoint>& series) {
    kind_ = kind;
    memory_ = memory;
    // The series is copied, so the caller's vector need not outlive the call.
    series_ = series;
    redraw();
}

void DockerImpactCard::addFigure(const DockerFigure& figure, bool secondaryValue) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // With secondaryValue the tints swap: container rows have a primary title and a secondary
    // value, the other rows the reverse.
    auto* title = new TintedLabel(q(figure.title), TextStyle::caption, secondaryValue ? Tint::primary : Tint::secondary, body_);
    auto* value = new TintedLabel(q(figure.value), TextStyle::caption, secondaryValue ? Tint::secondary : Tint::primary, body_);
    // Monospaced digits keep the values aligned from row to row.
    value->setFont(Typography::monospacedDigits(value->font()));
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(value);
    bodyLayout_->addLayout(row);
}

void DockerImpactCard::redraw() {
    content_ = DockerImpactCardPresenter::content(kind_, memory_, series_, model_.inspector().docker());
    heading_->setText(q(content_.heading));
    badge_->setText(q(content_.badge));
    refresh_->setToolTip(q(content_.refreshHelp));

    // Empties the body before rebuilding. Figure rows are nested layouts whose label widgets are
    // deleted first. Deleting an item that is a layout deletes that layout, and deleting the null
    // widget of a layout item does nothing.
    while (auto* item = bodyLayout_->takeAt(0)) {
        if (auto* inner = item->layout()) {
            while (auto* child = inner->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item->widget();
        delete item;
    }
    // The footprint row, when present, comes first in both branches.
    if (content_.footprint) addFigure(*content_.footprint);
    if (content_.showBreakdown) {
        for (const auto& figure : content_.memoryRows) addFigure(figure);
        // The divider separates the memory rows from the disk and container rows.
        bodyLayout_->addWidget(new Divider(body_));
        for (const auto& figure : content_.diskRows) addFigure(figure);
        for (const auto& container : content_.containers) addFigure(container, true);
    } else {
        // Without the breakdown, a single wrapped status line takes the body's place.
        auto* status = new TintedLabel(q(content_.statusText), TextStyle::caption, Tint::secondary, body_);
        status->setWordWrap(true);
        bodyLayout_->addWidget(status);
    }
    advice_->setText(q(content_.advice));
    footnote_->setText(q(content_.footnote));
}

void DockerImpactCard::changeEvent(QEvent* event) {
    Card::changeEvent(event);
    // The presenter's texts depend on the language, so the whole card is redrawn.
    if (event->type() == QEvent::LanguageChange) redraw();
}

}  // namespace quarn
