/*
 * Builds the growth inspector's scrolling page once, then fills every label, chip and chart from
 * one GrowthDetailPresenter content computed in redraw. The constructor lays out the header
 * labels, the Docker card, three figure chips, the memory chart with its no-series text, the
 * machine section with two chips, its chart and its notes, then the span and peak lines and the
 * path. redraw runs at construction, on setRow, and whenever the model's history reports a new
 * series or impact timeline. Each optional part of the content shows or hides its widget, and a
 * chart is given data only when its content is present.
 */
#include "app/ui/pages/growth/GrowthDetail.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/ModelServices.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/Chart.h"
#include "app/ui/pages/growth/DockerImpactCard.h"

namespace quarn {
namespace {

// An empty label that wraps, so long texts grow downward instead of widening the page, which has
// no horizontal scroll bar.
TintedLabel* wrapped(TextStyle style, Tint tint, QWidget* parent) {
    auto* label = new TintedLabel(QString(), style, tint, parent);
    label->setWordWrap(true);
    return label;
}

// Makes `count` empty chips in a new row, packed to the left by a trailing stretch. It returns
// them in order so that fill can match them to content by index.
std::vector<MetricChip*> chipRow(int count, QVBoxLayout* into, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    std::vector<MetricChip*> chips;
    for (int k = 0; k < count; ++k) {
        chips.push_back(new MetricChip(ChipContent{}, parent));
        row->addWidget(chips.back());
    }
    row->addStretch(1);
    into->addLayout(row);
    return chips;
}

// Fills chips by index up to the shorter of the two lists; a chip with no matching content keeps
// whatever it showed before.
void fill(const std::vector<MetricChip*>& chips, const std::vector<DetailChip>& content) {
    for (std::size_t k = 0; k < chips.size() && k < content.size(); ++k) {
        chips[k]->setContent({content[k].title, content[k].value, content[k].tint});
    }
}

}  // namespace

GrowthDetail::GrowthDetail(AppModel& model, const GrowthRow& row, QWidget* parent)
    : QScrollArea(parent), model_(model), row_(row) {
    // The page follows the viewport's width, so the wrapped labels break at the pane's width.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("growthDetailPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    title_ = wrapped(TextStyle::title3, Tint::primary, page);
    processName_ = wrapped(TextStyle::caption, Tint::secondary, page);
    upLine_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, page);
    // Monospaced digits keep the line's width steady as its figures change.
    upLine_->setFont(Typography::monospacedDigits(upLine_->font()));
    startedLine_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, page);
    startedLine_->setFont(Typography::monospacedDigits(startedLine_->font()));
    for (auto* label : {title_, processName_, upLine_, startedLine_}) header->addWidget(label);
    column->addLayout(header);

    docker_ = new DockerImpactCard(model_, page);
    column->addWidget(docker_);
    // Three figure chips sit directly under the Docker card.
    chips_ = chipRow(3, column, page);

    memoryChart_ = new Chart(page);
    memoryChart_->setFixedHeight(190);
    column->addWidget(memoryChart_);
    noSeries_ = wrapped(TextStyle::caption, Tint::secondary, page);
    column->addWidget(noSeries_);

    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    sectionTitle_ = new TintedLabel(QString(), TextStyle::headline, Tint::primary, page);
    sectionCaption_ = wrapped(TextStyle::caption, Tint::secondary, page);
    section->addWidget(sectionTitle_);
    section->addWidget(sectionCaption_);
    auto* sectionChips = new QVBoxLayout;
    sectionChips->setSpacing(0);
    // The two impact chips sit in their own zero-spacing column inside the section.
    impactChips_ = chipRow(2, sectionChips, page);
    section->addLayout(sectionChips);
    noTimeline_ = wrapped(TextStyle::caption, Tint::secondary, page);
    section->addWidget(noTimeline_);
    machineChart_ = new Chart(page);
    machineChart_->setFixedHeight(150);
    section->addWidget(machineChart_);
    outsideNote_ = wrapped(TextStyle::caption2, Tint::tertiary, page);
    section->addWidget(outsideNote_);
    causality_ = wrapped(TextStyle::caption2, Tint::tertiary, page);
    section->addWidget(causality_);
    column->addLayout(section);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    spanLine_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, page);
    peakLine_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, page);
    lines->addWidget(spanLine_);
    lines->addWidget(peakLine_);
    column->addLayout(lines);
    path_ = wrapped(TextStyle::caption2, Tint::tertiary, page);
    // The path can be selected with the mouse so it can be copied.
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path_);
    column->addStretch(1);
    setWidget(page);

    // Both history signals lead to a full redraw; the first redraw fills the page before it is
    // ever shown.
    connect(&model_.history(), &HistoryState::seriesChanged, this, &GrowthDetail::redraw);
    connect(&model_.history(), &HistoryState::impactTimelineChanged, this, &GrowthDetail::redraw);
    redraw();
}

void GrowthDetail::setRow(const GrowthRow& row) {
    row_ = row;
    redraw();
}

void GrowthDetail::redraw() {
    // The content is rebuilt from scratch from the row, the model's series and timeline, and the
    // model clock's current time, so texts measured from now update on every redraw.
    content_ = GrowthDetailPresenter::content(row_, model_.history().series(), model_.history().impactTimeline(),
                                              model_.services().clock->now());
    title_->setText(q(content_.title));
    processName_->setText(q(content_.processName));
    upLine_->setText(q(content_.upLine));
    startedLine_->setText(q(content_.startedLine));
    // The Docker card is hidden when the content has no Docker kind, and is given inputs (kind,
    // the row's last memory and the series) only when it has one.
    docker_->setVisible(content_.docker.has_value());
    if (content_.docker) docker_->setInputs(*content_.docker, row_.lastMemory, model_.history().series());
    fill(chips_, content_.chips);

    memoryChart_->setVisible(content_.memoryChart.has_value());
    if (content_.memoryChart) memoryChart_->setData(*content_.memoryChart);
    // The no-series text shows exactly when the memory chart does not; its text is set either way.
    noSeries_->setVisible(!content_.memoryChart);
    noSeries_->setText(q(content_.noSeriesText));

    sectionTitle_->setText(q(content_.sectionTitle));
    sectionCaption_->setText(q(content_.sectionCaption));
    fill(impactChips_, content_.impactChips);
    machineChart_->setVisible(content_.machineChart.has_value());
    if (content_.machineChart) machineChart_->setData(*content_.machineChart);
    // The no-timeline text likewise replaces the machine chart when there is no chart.
    noTimeline_->setVisible(!content_.machineChart);
    noTimeline_->setText(q(content_.noTimelineText));
    outsideNote_->setVisible(content_.outsideNote.has_value());
    // An absent note is hidden and its text cleared to empty.
    outsideNote_->setText(q(content_.outsideNote.value_or("")));
    causality_->setText(q(content_.causalityNote));
    spanLine_->setText(q(content_.spanLine));
    peakLine_->setText(q(content_.peakLine));
    path_->setVisible(content_.path.has_value());
    // The path follows the same rule: hidden and cleared when the content has none.
    path_->setText(q(content_.path.value_or("")));
}

}  // namespace quarn
