#include "app/ui/pages/growth/GrowthView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/present/GrowthBoardPresenter.h"
#include "app/present/HistoryFailurePresenter.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/growth/GrowthCellDelegate.h"
#include "app/ui/pages/growth/GrowthDetail.h"
#include "app/ui/pages/growth/GrowthTableModel.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Span and Owner are wider than their nominal 78 and 60 so that
// "6 d 23 hr", "6 天 23 小时" and "Login item" fit.
constexpr ColumnSizing columnWidths[GrowthTableModel::columnCount_] = {
    {210, 170, ColumnSizing::unbounded}, {180, 150, ColumnSizing::unbounded}, {92, 80, 120}, {128, 90, 130},
    ColumnSizing::fixed(96), ColumnSizing::fixed(58), {130, 118, 150}, ColumnSizing::fixed(76)};

}  // namespace

GrowthView::GrowthView(AppModel& model, std::vector<int64_t> dayOptions, double minimumReliableSpan, QWidget* parent)
    : QWidget(parent), model_(model), dayOptions_(std::move(dayOptions)), minimumReliableSpan_(minimumReliableSpan) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 10, 18, 10);
    header->setSpacing(10);
    caption_ = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, this);
    picker_ = new WindowPicker(this);
    picker_->setFixedWidth(280);
    reload_ = new QToolButton(this);
    reload_->setAutoRaise(true);
    header->addWidget(caption_);
    header->addStretch(1);
    header->addWidget(picker_);
    header->addWidget(reload_);
    layout->addLayout(header);
    layout->addWidget(new Divider(this));

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    listStack_ = new QStackedWidget(splitter_);
    table_ = new QTableView(listStack_);
    rows_ = new GrowthTableModel(minimumReliableSpan_, table_);
    table_->setModel(rows_);
    table_->setItemDelegate(new GrowthCellDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(40);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setMinimumSectionSize(50);
    ColumnSizing::apply(*table_, columnWidths);
    table_->horizontalHeader()->setSectionResizeMode(GrowthTableModel::name, QHeaderView::Stretch);
    listStack_->addWidget(table_);
    empty_ = new EmptyHint(QStringLiteral("chart.line.uptrend.xyaxis"), QString(), QString(), listStack_);
    listStack_->addWidget(empty_);

    pane_ = new QStackedWidget(splitter_);
    pane_->setMinimumWidth(320);
    pane_->setMaximumWidth(520);
    noSelection_ = new TintedLabel(QString(), TextStyle::body, Tint::secondary, pane_);
    noSelection_->setAlignment(Qt::AlignCenter);
    noSelection_->setWordWrap(true);
    pane_->addWidget(noSelection_);
    splitter_->addWidget(listStack_);
    splitter_->addWidget(pane_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    pane_->hide();
    layout->addWidget(splitter_, 1);

    connect(picker_, &WindowPicker::chosen, this, [this](qint64 days) { model_.changeGrowthDays(days); });
    connect(reload_, &QToolButton::clicked, this, [this] { model_.refreshHistory(); });
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &GrowthView::tableSelectionChanged);
    connect(&model_, &AppModel::growthChanged, this, &GrowthView::applyGrowth);
    connect(&model_, &AppModel::growthDaysChanged, this, [this] { picker_->setSelected(model_.growthDays()); });
    connect(&model_, &AppModel::selectedGrowthIDChanged, this, &GrowthView::onSelectedGrowthChanged);
    connect(&model_, &AppModel::languageChanged, this, &GrowthView::retranslate);
    connect(&model_, &AppModel::historyErrorChanged, this, &GrowthView::applyEmptyState);

    retranslate();
    picker_->setSelected(model_.growthDays());
    applyGrowth();
}

void GrowthView::retranslate() {
    caption_->setText(q(T("Memory growth per process instance (pid + start time)")));
    std::vector<std::pair<std::string, int64_t>> options;
    for (const int64_t days : dayOptions_) options.emplace_back(GrowthBoardPresenter::dayOptionLabel(days), days);
    picker_->setOptions(options);
    picker_->setToolTip(q(T("Window")));
    picker_->setSelected(model_.growthDays());
    reload_->setToolTip(q(T("Reload")));
    reload_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::secondary, palette())));
    noSelection_->setText(q(T("Select a process to see its curve")));
    applyEmptyState();
    rows_->retranslate();
    if (detail_) detail_->redraw();
}

// Without a history file to read, the hint says so instead of sending the
// user to a collector that is not at fault.
void GrowthView::applyEmptyState() {
    const EmptyStateTexts texts = HistoryFailurePresenter::emptyState(
        model_.historyOpenFailure(),
        {T("No growth data yet"),
         T("The growth board needs the collector to keep recording. Make sure the collector is running; data appears "
           "after a few minutes. Windows over 14 days switch to hourly rollups (kept 180 days).")});
    empty_->setTexts(q(texts.title), q(texts.message));
}

bool GrowthView::showsEmptyHint() const { return listStack_->currentWidget() == empty_; }

void GrowthView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    model_.refreshHistory();
}

void GrowthView::applyGrowth() {
    syncing_ = true;
    rows_->setRows(GrowthBoardPresenter::shownRows(model_.growth()));
    syncing_ = false;
    listStack_->setCurrentWidget(rows_->rowCount() > 0 ? static_cast<QWidget*>(table_) : empty_);
    applySelection();
    updateInspector();
}

void GrowthView::applySelection() {
    const auto id = model_.selectedGrowthID();
    const auto row = id ? rows_->rowOf(*id) : std::nullopt;
    auto* selection = table_->selectionModel();
    const auto current = selection->selectedRows();
    if (row && current.size() == 1 && current.front().row() == *row) return;
    syncing_ = true;
    if (row) {
        selection->select(rows_->index(*row, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
    }
    syncing_ = false;
}

void GrowthView::tableSelectionChanged() {
    if (syncing_) return;
    const auto selected = table_->selectionModel()->selectedRows();
    model_.setSelectedGrowthID(selected.isEmpty() ? std::nullopt : rows_->idAt(selected.front().row()));
}

void GrowthView::onSelectedGrowthChanged() {
    applySelection();
    const bool wasShown = showInspector_;
    showInspector_ = model_.selectedGrowthID().has_value();
    if (showInspector_ && !wasShown) {
        pane_->show();
        const int total = splitter_->width();
        splitter_->setSizes({std::max(total - 380, 200), 380});
    } else if (!showInspector_) {
        pane_->hide();
    }
    updateInspector();
    if (const auto row = model_.selectedGrowth()) {
        model_.loadSeries(*row, GrowthBoardPresenter::seriesHours(model_.growthDays()));
    }
}

void GrowthView::updateInspector() {
    const auto row = model_.selectedGrowth();
    if (!row) {
        if (detail_) {
            pane_->removeWidget(detail_);
            detail_->deleteLater();
            detail_ = nullptr;
        }
        pane_->setCurrentWidget(noSelection_);
        return;
    }
    if (detail_ && detail_->rowID() == row->id) {
        detail_->setRow(*row);
        return;
    }
    // Another instance: a fresh pane.
    if (detail_) {
        pane_->removeWidget(detail_);
        detail_->deleteLater();
    }
    detail_ = new GrowthDetail(model_, *row, pane_);
    pane_->addWidget(detail_);
    pane_->setCurrentWidget(detail_);
}

}  // namespace quarn
