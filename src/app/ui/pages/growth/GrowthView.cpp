/*
 * Assembles the growth board: a header with a caption, a window picker and a reload button, above
 * a splitter holding a stack (the table or an empty hint) and an inspector pane. All state goes
 * through the model's history: the picker changes the window's days, reload asks for a history
 * refresh, and the table's selection is written to and read back from the model's selected growth
 * id. The view reacts to growth, window, selection, language and history-error signals.
 * applyGrowth replaces the rows, picks the table or the hint by row count and updates the
 * inspector. A selection change also asks for that instance's series over hours derived from the
 * window.
 */
#include "app/ui/pages/growth/GrowthView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/SettingsState.h"
#include "app/present/common/HistoryFailurePresenter.h"
#include "app/present/growth/GrowthPresenter.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/InspectorPane.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TableSelection.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/growth/GrowthCellDelegate.h"
#include "app/ui/pages/growth/GrowthDetail.h"
#include "app/ui/pages/growth/GrowthTableModel.h"

namespace quarn {
namespace {

// The pane follows the selection by its text.
std::optional<std::string> paneKey(const std::optional<int64_t>& id) {
    // No selection gives no key; an id such as 4217 becomes the text "4217".
    if (!id) return std::nullopt;
    return std::to_string(*id);
}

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
    listStack_ = new QStackedWidget(splitter_);
    table_ = new PageTable(40, listStack_);
    // The table model is parented to the table, so it is deleted with it.
    rows_ = new GrowthTableModel(minimumReliableSpan_, table_);
    table_->setModel(rows_);
    table_->setItemDelegate(new GrowthCellDelegate(table_));
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setMinimumSectionSize(50);
    // Column widths come from the sizings declared in the table model's column definitions.
    ColumnSizing::apply(*table_, rows_->sizings());
    listStack_->addWidget(table_);
    empty_ = new EmptyHint(QStringLiteral("chart.line.uptrend.xyaxis"), QString(), QString(), listStack_);
    listStack_->addWidget(empty_);
    splitter_->addWidget(listStack_);
    // The pane starts with the key of any selection the model already holds.
    pane_ = new InspectorPane(*splitter_, paneKey(model_.history().selectedGrowthID()), {});
    layout->addWidget(splitter_, 1);

    // The first callback maps the model's selected id to its current row, or to nothing when that
    // id is not among the rows. The second maps a chosen row back to its id, or clears the
    // selection.
    selection_ = new TableSelection(
        *table_,
        [this] {
            const auto id = model_.history().selectedGrowthID();
            return id ? rows_->rowOf(*id) : std::nullopt;
        },
        [this](std::optional<int> row) {
            model_.history().setSelectedGrowthID(row ? rows_->keyAt(*row) : std::nullopt);
        });

    // The picker's choice goes to the model; the picker shows the model's days again through
    // growthDaysChanged.
    connect(picker_, &WindowPicker::chosen, this, [this](qint64 days) { model_.history().changeGrowthDays(days); });
    connect(reload_, &QToolButton::clicked, this, [this] { model_.history().refreshHistory(); });
    connect(&model_.history(), &HistoryState::growthChanged, this, &GrowthView::applyGrowth);
    connect(&model_.history(), &HistoryState::growthDaysChanged, this,
            [this] { picker_->setSelected(model_.history().growthDays()); });
    connect(&model_.history(), &HistoryState::selectedGrowthIDChanged, this, &GrowthView::onSelectedGrowthChanged);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &GrowthView::retranslate);
    connect(&model_.history(), &HistoryState::historyErrorChanged, this, &GrowthView::applyEmptyState);

    // Must run after the pane and the table model exist, since it sets their texts; the initial
    // applyGrowth then fills the rows.
    retranslate();
    picker_->setSelected(model_.history().growthDays());
    applyGrowth();
}

void GrowthView::retranslate() {
    caption_->setText(q(T("Memory growth per process instance (pid + start time)")));
    std::vector<std::pair<std::string, int64_t>> options;
    for (const int64_t days : dayOptions_) options.emplace_back(GrowthPresenter::dayOptionLabel(days), days);
    picker_->setOptions(options);
    picker_->setToolTip(q(T("Window")));
    // Replacing the options can lose the shown choice, so the model's days are selected again.
    picker_->setSelected(model_.history().growthDays());
    reload_->setToolTip(q(T("Reload")));
    reload_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::secondary, palette())));
    pane_->setPlaceholderText(q(T("Select a process to see its curve")));
    applyEmptyState();
    rows_->retranslate();
    // An open detail is redrawn so its presenter texts follow the new language.
    if (GrowthDetail* shown = detail()) shown->redraw();
}

// Without a history file to read, the hint says so instead of sending the
// user to a collector that is not at fault.
void GrowthView::applyEmptyState() {
    // The texts passed in are the default pair; the presenter decides from the model's open
    // failure whether to use them.
    const EmptyStateTexts texts = HistoryFailurePresenter::emptyState(
        model_.history().historyOpenFailure(),
        {T("No growth data yet"),
         T("The growth board needs the collector to keep recording. Make sure the collector is running; data appears "
           "after a few minutes. Windows over 14 days switch to hourly rollups (kept 180 days).")});
    empty_->setTexts(q(texts.title), q(texts.message));
}

bool GrowthView::showsEmptyHint() const { return listStack_->currentWidget() == empty_; }
bool GrowthView::showsInspector() const { return pane_->isOpen(); }
// This is null when the pane holds no detail, or holds a widget of another type.
GrowthDetail* GrowthView::detail() const { return qobject_cast<GrowthDetail*>(pane_->detail()); }

void GrowthView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show refreshes; after that, data arrives through the model's signals and the
    // reload button.
    if (shownOnce_) return;
    shownOnce_ = true;
    model_.history().refreshHistory();
}

void GrowthView::applyGrowth() {
    // The records are replaced through the selection helper's refresh, whose getter re-finds the
    // selected id among the new rows.
    selection_->refresh([this] { rows_->setRecords(GrowthPresenter::shownRows(model_.history().growth())); });
    // The hint shows whenever no rows are left after shownRows, including a window with no data.
    listStack_->setCurrentWidget(rows_->rowCount() > 0 ? static_cast<QWidget*>(table_) : empty_);
    updateInspector();
}

void GrowthView::onSelectedGrowthChanged() {
    selection_->show();
    pane_->selectionChanged(paneKey(model_.history().selectedGrowthID()));
    updateInspector();
    // A series is requested only when the model resolves the selection to a row, over hours
    // derived from the current window's days.
    if (const auto row = model_.history().selectedGrowth()) {
        model_.history().loadSeries(*row, GrowthPresenter::seriesHours(model_.history().growthDays()));
    }
}

void GrowthView::updateInspector() {
    const auto row = model_.history().selectedGrowth();
    if (!row) {
        pane_->setDetail(nullptr);
        return;
    }
    // The same instance keeps its widget and is only given the new figures, so its scroll position
    // stays where it was.
    if (GrowthDetail* shown = detail(); shown && shown->rowID() == row->id) {
        shown->setRow(*row);
        return;
    }
    // Another instance: a fresh pane.
    pane_->setDetail(new GrowthDetail(model_, *row, nullptr));
}

}  // namespace quarn
