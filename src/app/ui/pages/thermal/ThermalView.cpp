/*
 * Builds the thermal page: a header with the title, subtitle, window picker and last-sample time,
 * then five metric chips, a verdict line with its note, the candidate table or its empty message,
 * and a footer. rebuild recomputes all of this from the model's energy usage, heat state and
 * process map. It is connected to each model signal that feeds it, to the self checkbox and to
 * column sorting; retranslate resets the texts and ends in rebuild. While the page is shown, a
 * timer asks the live state to refresh heat every heatRefreshSeconds, and each show also reloads
 * energy usage for the current window.
 */
#include "app/ui/pages/thermal/ThermalView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"
#include "app/model/SettingsState.h"
#include "app/present/common/HistoryFailurePresenter.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/ScrollColumn.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/thermal/ThermalCellDelegate.h"
#include "app/ui/pages/thermal/ThermalTableModel.h"
#include "kit/analysis/Compositor.h"
#include "platform/ProcessSource.h"

namespace quarn {
// Whether energy is measured comes from the process source by default; the second constructor lets
// a caller set it.
ThermalView::ThermalView(AppModel& model, QWidget* parent)
    : ThermalView(model, ProcessSource::countsEnergy(), parent) {}

ThermalView::ThermalView(AppModel& model, bool energyMeasured, QWidget* parent)
    : QWidget(parent), model_(model), energyMeasured_(energyMeasured) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 11, 16, 11);
    header->setSpacing(10);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    title_ = new TintedLabel(QString(), TextStyle::headline, Tint::primary, this);
    subtitle_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    heading->addWidget(title_);
    heading->addWidget(subtitle_);
    header->addLayout(heading);
    header->addStretch(1);
    picker_ = new WindowPicker(this);
    picker_->setFixedWidth(250);
    header->addWidget(picker_);
    updated_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    header->addWidget(updated_);
    layout->addLayout(header);
    layout->addWidget(new Divider(this));

    auto* scroll = new ScrollColumn(QMargins(16, 16, 16, 16), 14, this);
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();

    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(8);
    // Five chips are made once. rebuild fills as many as both the chips and the presenter's cards
    // allow.
    for (int k = 0; k < 5; ++k) {
        cards_.push_back(new MetricChip(ChipContent{}, content));
        cardRow->addWidget(cards_.back());
    }
    cardRow->addStretch(1);
    column->addLayout(cardRow);

    auto* verdictBlock = new QVBoxLayout;
    verdictBlock->setSpacing(6);
    auto* verdictLine = new QHBoxLayout;
    verdictLine->setSpacing(6);
    verdictIcon_ = new QLabel(content);
    verdictIcon_->setAlignment(Qt::AlignTop);
    verdict_ = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, content);
    verdict_->setWordWrap(true);
    verdictLine->addWidget(verdictIcon_, 0, Qt::AlignTop);
    verdictLine->addWidget(verdict_, 1);
    verdictBlock->addLayout(verdictLine);
    verdictNote_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, content);
    verdictNote_->setWordWrap(true);
    verdictBlock->addWidget(verdictNote_);
    column->addLayout(verdictBlock);

    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    auto* sectionHeader = new QHBoxLayout;
    sectionHeader->setSpacing(10);
    candidates_ = new TintedLabel(QString(), TextStyle::subheadline, Tint::primary, content);
    candidates_->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    includeSelf_ = new QCheckBox(content);
    includeSelf_->setFont(Typography::font(TextStyle::caption));
    sectionHeader->addWidget(candidates_);
    sectionHeader->addStretch(1);
    sectionHeader->addWidget(includeSelf_);
    section->addLayout(sectionHeader);

    table_ = new PageTable(38, content);
    rows_ = new ThermalTableModel(table_);
    table_->setModel(rows_);
    table_->setItemDelegate(new ThermalCellDelegate(table_));
    table_->setFixedHeight(520);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setSectionsClickable(true);
    // Column widths come from the same definition that the model uses, so the table and the model
    // agree on every column.
    ColumnSizing::apply(*table_, rows_->sizings());
    // This is set before the sortIndicatorChanged connection below, so it triggers no rebuild and
    // does not touch sortOrder_.
    table_->horizontalHeader()->setSortIndicator(static_cast<int>(HeatColumn::energyWh), Qt::DescendingOrder);
    section->addWidget(table_);
    noRows_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, content);
    noRows_->setWordWrap(true);
    noRows_->setContentsMargins(0, 8, 0, 8);
    section->addWidget(noRows_);
    column->addLayout(section);

    footer_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, content);
    footer_->setWordWrap(true);
    column->addWidget(footer_);
    column->addStretch(1);
    layout->addWidget(scroll, 1);

    // The picker only asks for a reload; the page redraws when the history emits
    // energyUsageChanged or energyHoursChanged.
    connect(picker_, &WindowPicker::chosen, this, [this](qint64 hours) { model_.history().loadEnergyUsage(hours); });
    connect(includeSelf_, &QCheckBox::toggled, this, &ThermalView::rebuild);
    connect(table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int sorted, Qt::SortOrder order) {
        // A section without a sort key is ignored. Clicking the peak column, for example, stores
        // peakWatts with the descending flag taken from the header.
        const std::optional<int> key = rows_->sortKey(sorted);
        if (!key) return;
        sortOrder_ = {HeatSort{static_cast<HeatColumn>(*key), order == Qt::DescendingOrder}};
        rebuild();
    });
    connect(&model_.history(), &HistoryState::energyUsageChanged, this, &ThermalView::rebuild);
    connect(&model_.history(), &HistoryState::energyHoursChanged, this, &ThermalView::rebuild);
    connect(&model_.live(), &LiveState::processesByPidChanged, this, &ThermalView::rebuild);
    connect(&model_.live(), &LiveState::lastSampleAtChanged, this, &ThermalView::rebuild);
    connect(&model_.live(), &LiveState::heatChanged, this, &ThermalView::rebuild);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &ThermalView::retranslate);
    connect(&model_.history(), &HistoryState::historyErrorChanged, this, &ThermalView::rebuild);

    // The timer is only set up here; showEvent starts it and hideEvent stops it, so heat is polled
    // only while the page is visible.
    heatTimer_ = new QTimer(this);
    heatTimer_->setObjectName(QStringLiteral("heatRefresh"));
    heatTimer_->setInterval(heatRefreshSeconds * 1000);
    connect(heatTimer_, &QTimer::timeout, this, [this] { model_.live().refreshHeat(); });
    // retranslate runs last and ends in rebuild, so the first drawing happens after every widget
    // and connection exists.
    retranslate();
}

void ThermalView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each show reloads the usage for the currently chosen window, so returning to the page brings
    // fresh figures.
    model_.history().loadEnergyUsage(model_.history().energyHours());
    model_.live().refreshHeat();
    heatTimer_->start();
}

void ThermalView::hideEvent(QHideEvent* event) {
    heatTimer_->stop();
    QWidget::hideEvent(event);
}

HeatSignals ThermalView::heatSignals() const {
    HeatSignals out;
    out.thermalState = model_.live().heat().thermalState;
    out.lowPowerMode = model_.live().heat().lowPowerMode;
    // The compositor's CPU is filled in only when busiest finds one; otherwise the field keeps its
    // default.
    if (const EnrichedProcess* compositor = compositor::busiest(model_.live().processesByPid())) {
        out.compositorCPU = compositor->cpuPercent();
    }
    out.energyMeasured = energyMeasured_;
    return out;
}

QString ThermalView::verdictText() const { return verdict_->text(); }
// While the message is hidden, the empty text reads as an empty string even though the label still
// holds text.
QString ThermalView::emptyText() const { return noRows_->isHidden() ? QString() : noRows_->text(); }

void ThermalView::retranslate() {
    title_->setText(q(T("Thermal")));
    picker_->setOptions(ThermalPresenter::windowOptions());
    picker_->setToolTip(q(T("Window")));
    candidates_->setText(q(T("Heat candidates")));
    includeSelf_->setText(q(T("Include Quarn")));
    includeSelf_->setToolTip(q(T("Quarn's own app and collector are excluded by default.")));
    // The model's cells are rebuilt in the new language before rebuild sets the records again.
    rows_->retranslate();
    rebuild();
}

void ThermalView::rebuild() {
    // The picker follows the model's hours even when something else has changed them.
    picker_->setSelected(model_.history().energyHours());
    updated_->setText(q(ThermalPresenter::updatedText(model_.live().lastSampleAt())));

    const auto heat = heatSignals();
    const auto all = ThermalPresenter::allRows(model_.history().energyUsage());
    // The checkbox filters the table's rows, but the cards always receive the self rows taken from
    // the full list.
    const auto rows = ThermalPresenter::rows(all, includeSelf_->isChecked());
    const auto cards = ThermalPresenter::cards(heat, rows, ThermalPresenter::selfRows(all));
    // The loop is bounded by both sizes, so a shorter card list leaves the remaining chips as they
    // were.
    for (std::size_t k = 0; k < cards_.size() && k < cards.size(); ++k) {
        cards_[k]->setContent({cards[k].title, cards[k].value, cards[k].tint});
    }
    subtitle_->setText(q(ThermalPresenter::subtitle(heat)));
    verdictNote_->setText(q(ThermalPresenter::energyNote(heat)));
    footer_->setText(q(ThermalPresenter::footer(heat)));
    const auto verdict = ThermalPresenter::verdict(heat, rows);
    verdictIcon_->setPixmap(SymbolIcons::pixmap(q(verdict.symbol), 16, Palette::color(verdict.tint, palette()),
                                                devicePixelRatioF()));
    verdict_->setTint(verdict.tint);
    verdict_->setText(q(verdict.text));
    rows_->setRecords(ThermalPresenter::sorted(rows, sortOrder_));
    // An empty list hides the table and shows the message instead.
    table_->setVisible(!rows.empty());
    noRows_->setVisible(rows.empty());
    // Without a history file to read, the empty list says so and why.
    noRows_->setText(q(HistoryFailurePresenter::emptyMessage(model_.history().historyOpenFailure(),
                                                             ThermalPresenter::emptyText(heat))));
}

}  // namespace quarn
