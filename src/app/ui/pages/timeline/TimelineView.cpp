/*
 * Builds the timeline page from the model's history: a header with a caption, a point count and a
 * window picker, then, inside a scroll column, a stack showing either the chart or an empty hint,
 * the incident cards and the software changes grouped by day. It keeps no data itself. Every
 * history signal runs rebuild, which reads the model again, picks the chart or the hint, and
 * deletes and recreates the incident and change widgets. The picker only writes the chosen day
 * count to the model; the redraw comes back through timelineDaysChanged.
 */
#include "app/ui/pages/timeline/TimelineView.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/ModelServices.h"
#include "app/model/SettingsState.h"
#include "app/present/common/HistoryFailurePresenter.h"
#include "app/present/timeline/TimelinePresenter.h"
#include "app/ui/components/CapsuleLabel.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/ScrollColumn.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/Chart.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/pages/timeline/IncidentCard.h"

namespace quarn {
namespace {

// Empties a layout depth first. Nested layouts are cleared before their item is deleted, and each
// item's widget is deleted with it, so the rebuild functions always start from nothing. takeAt(0)
// until it returns null handles any number of items, zero included.
void clear(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* inner = item->layout()) clear(inner);
        delete item->widget();
        delete item;
    }
}

}  // namespace

TimelineView::TimelineView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 10, 18, 10);
    header->setSpacing(8);
    caption_ = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, this);
    points_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    points_->setFont(Typography::monospacedDigits(points_->font()));
    picker_ = new WindowPicker(this);
    picker_->setFixedWidth(330);
    header->addWidget(caption_);
    header->addWidget(points_);
    header->addStretch(1);
    header->addWidget(picker_);
    layout->addLayout(header);
    layout->addWidget(new Divider(this));

    auto* scroll = new ScrollColumn(QMargins(0, 0, 0, 0), 18, this);
    scroll_ = scroll;
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();

    chartStack_ = new QStackedWidget(content);
    // The fixed height keeps the sections below from moving when the stack switches between chart
    // and hint: 260 px for the chart plus 14 px for the chart box's top margin.
    chartStack_->setFixedHeight(260 + 14);
    chartBox_ = new QWidget(chartStack_);
    auto* chartLayout = new QVBoxLayout(chartBox_);
    chartLayout->setContentsMargins(18, 14, 18, 0);
    chart_ = new Chart(chartBox_);
    chartLayout->addWidget(chart_);
    chartStack_->addWidget(chartBox_);
    // The title and message start empty; applyEmptyState fills them in.
    empty_ = new EmptyHint(QStringLiteral("calendar"), QString(), QString(), chartStack_);
    chartStack_->addWidget(empty_);
    column->addWidget(chartStack_);

    incidents_ = new QWidget(content);
    incidentsLayout_ = new QVBoxLayout(incidents_);
    incidentsLayout_->setContentsMargins(18, 0, 18, 0);
    incidentsLayout_->setSpacing(9);
    column->addWidget(incidents_);

    changes_ = new QWidget(content);
    changesLayout_ = new QVBoxLayout(changes_);
    changesLayout_->setContentsMargins(0, 0, 0, 20);
    changesLayout_->setSpacing(8);
    column->addWidget(changes_);
    column->addStretch(1);
    layout->addWidget(scroll_, 1);

    // The lambda only updates the model's window. The page redraws when the model emits
    // timelineDaysChanged, connected below.
    connect(picker_, &WindowPicker::chosen, this, [this](qint64 days) { model_.history().setTimelineDays(days); });
    connect(&model_.history(), &HistoryState::timelineChanged, this, &TimelineView::rebuild);
    connect(&model_.history(), &HistoryState::timelineDaysChanged, this, &TimelineView::rebuild);
    connect(&model_.history(), &HistoryState::incidentsChanged, this, &TimelineView::rebuild);
    connect(&model_.history(), &HistoryState::appChangesChanged, this, &TimelineView::rebuild);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &TimelineView::retranslate);
    // A change in the history error only re-texts the hint. Whether the hint is the visible page
    // is decided in rebuild.
    connect(&model_.history(), &HistoryState::historyErrorChanged, this, &TimelineView::applyEmptyState);
    // retranslate sets every text and ends in rebuild, so the page is filled before it is first
    // shown.
    retranslate();
}

// True when the last rebuild found timeline points and switched the stack to the chart.
bool TimelineView::showsChart() const { return chartStack_->currentWidget() == chartBox_; }

void TimelineView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page becomes visible it asks the model to refresh the history; any result
    // arrives through the signals connected in the constructor.
    model_.history().refreshHistory();
}

void TimelineView::retranslate() {
    // The hint's texts are renewed first, so they are in the new language even when the timeline
    // stays empty.
    applyEmptyState();
    caption_->setText(q(T("System pressure and software changes on one timeline")));
    // The options carry translated labels, so they are set again here; rebuild then selects the
    // model's current day count.
    picker_->setOptions(TimelinePresenter::windowOptions());
    picker_->setToolTip(q(T("Window")));
    rebuild();
}

// Without a history file to read, the hint says so and why.
void TimelineView::applyEmptyState() {
    // The two texts passed in are the defaults for a history that is only empty. Which pair is
    // shown is chosen by the presenter from historyOpenFailure().
    const EmptyStateTexts texts = HistoryFailurePresenter::emptyState(
        model_.history().historyOpenFailure(),
        {T("No system history yet"),
         T("The collector records system memory, swap and CPU every minute for 30 days. Come back after a while.")});
    empty_->setTexts(q(texts.title), q(texts.message));
}

void TimelineView::rebuild() {
    // The point count is updated even when the timeline is empty.
    points_->setText(q(TimelinePresenter::pointsText(model_.history().timeline().size())));
    // Keeps the picker's selection equal to the model's window on every rebuild, whatever caused
    // it.
    picker_->setSelected(model_.history().timelineDays());

    // With no points the hint is shown and the chart is not given new data.
    if (model_.history().timeline().empty()) {
        chartStack_->setCurrentWidget(empty_);
    } else {
        // The chart receives the timeline, the incidents, the app changes, the chosen day count
        // and the current time from the model's clock.
        chart_->setData(TimelinePresenter::chart(model_.history().timeline(), model_.history().incidents(),
                                                 model_.history().appChanges(), model_.history().timelineDays(),
                                                 model_.services().clock->now()));
        chartStack_->setCurrentWidget(chartBox_);
    }
    // Incidents and changes are rebuilt in both branches, so those sections are filled even when
    // the chart is replaced by the hint.
    rebuildIncidents();
    rebuildChanges();
}

void TimelineView::rebuildIncidents() {
    // The heading is deleted and recreated with the cards, so nothing from the previous rebuild
    // survives.
    clear(incidentsLayout_);
    const auto& incidents = model_.history().incidents();
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(new TintedLabel(q(T("Pressure events")), TextStyle::headline, Tint::primary, incidents_));
    // The count is shown only when there is at least one incident; with none, a text line follows
    // the heading instead of cards.
    if (!incidents.empty()) {
        heading->addWidget(new TintedLabel(q(T("%d", incidents.size())), TextStyle::caption, Tint::secondary, incidents_));
    }
    heading->addStretch(1);
    heading->addWidget(new TintedLabel(q(T("Minutes at memory-pressure warning or above")), TextStyle::caption2,
                                       Tint::tertiary, incidents_));
    incidentsLayout_->addLayout(heading);
    if (incidents.empty()) {
        // The presenter gets the day count so the message can refer to the chosen window.
        auto* none = new TintedLabel(q(TimelinePresenter::noIncidentsText(model_.history().timelineDays())),
                                     TextStyle::caption, Tint::secondary, incidents_);
        incidentsLayout_->addWidget(none);
        return;
    }
    // One card per incident, in the order the model holds them.
    for (const auto& incident : incidents) {
        incidentsLayout_->addWidget(new IncidentCard(TimelinePresenter::incidentCard(incident), incidents_));
    }
}

void TimelineView::rebuildChanges() {
    clear(changesLayout_);
    const auto& changes = model_.history().appChanges();
    // With no changes only the explanatory line is shown, with no "Software changes" heading. The
    // incidents section, by contrast, always keeps its heading.
    if (changes.empty()) {
        auto* none = new TintedLabel(q(T("No software changes yet. The first snapshot is the baseline; installs, "
                                         "updates and removals show up from the next day.")),
                                     TextStyle::caption, Tint::secondary, changes_);
        none->setWordWrap(true);
        none->setContentsMargins(18, 0, 18, 0);
        changesLayout_->addWidget(none);
        return;
    }
    auto* title = new TintedLabel(q(T("Software changes")), TextStyle::headline, Tint::primary, changes_);
    title->setContentsMargins(18, 0, 18, 0);
    changesLayout_->addWidget(title);
    // Each group from groupedChanges becomes its own block: a day label in monospaced digits, then
    // one row per change in that group.
    for (const auto& day : TimelinePresenter::groupedChanges(changes)) {
        auto* group = new QVBoxLayout;
        group->setContentsMargins(18, 0, 18, 0);
        group->setSpacing(4);
        auto* dayLabel = new TintedLabel(q(day.day), TextStyle::caption, Tint::secondary, changes_);
        dayLabel->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption, QFont::DemiBold)));
        group->addWidget(dayLabel);
        for (const auto& change : day.changes) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 1, 0, 1);
            row->setSpacing(8);
            // The kind badge: never narrower than the widest kind, its text centred.
            auto* kind = new CapsuleLabel(q(change.kindLabel), change.kindTint, 0.14, changes_, QFont::Medium);
            kind->setAlignment(Qt::AlignCenter);
            kind->setMinimumWidth(46);
            row->addWidget(kind);
            row->addWidget(new TintedLabel(q(change.name), TextStyle::callout, Tint::primary, changes_));
            // The detail label is added only when the change carries one.
            if (change.detail) {
                row->addWidget(new TintedLabel(q(*change.detail), TextStyle::caption, Tint::secondary, changes_));
            }
            row->addStretch(1);
            group->addLayout(row);
        }
        changesLayout_->addLayout(group);
    }
}

}  // namespace quarn
