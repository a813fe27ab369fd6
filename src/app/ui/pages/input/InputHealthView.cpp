/*
 * Builds the input-health page and runs its scan loop. A scan reads the screens on the GUI thread,
 * runs the scanner on a worker (the model's utility executor, else Qt's global thread pool) and
 * posts the result back to the GUI thread, where store keeps it and calls render. render rebuilds
 * every shown part from input(), which joins the stored scan with the model's live processes and
 * heat, so live changes redraw the page without a new scan. The single-shot timer is re-armed only
 * after a loop scan is stored while looping_ is set, so loop scans never overlap; showEvent starts
 * the loop and hideEvent ends it.
 */
#include "app/ui/pages/input/InputHealthView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QStackedWidget>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/ModelServices.h"
#include "app/model/SettingsState.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/ScrollColumn.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/input/InputTapTableModel.h"
#include "app/ui/pages/input/QtDisplaySource.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/analysis/Compositor.h"

namespace quarn {
namespace {

// render fixes the tap area at this plus 40, i.e. 220, whenever there are taps.
constexpr int tableMinimumHeight = 180;

// The default scanner runs on a worker thread; it reads the displays only through the
// DisplaySource captured beforehand on the GUI thread.
InputHealthView::ScanResult systemScan(const DisplaySource& displays) {
    return {EventTapScanner::scan(), DisplayScanner::scan(displays)};
}

// A word-wrapped label made with empty text; retranslate sets its text.
TintedLabel* wrapping(TextStyle style, Tint tint, QWidget* parent) {
    auto* label = new TintedLabel(QString(), style, tint, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// Delegates to the other constructor with systemScan as the scanner.
InputHealthView::InputHealthView(AppModel& model, QWidget* parent) : InputHealthView(model, &systemScan, parent) {}

InputHealthView::InputHealthView(AppModel& model, Scanner scanner, QWidget* parent)
    : QWidget(parent), model_(model), scanner_(std::move(scanner)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 11, 16, 11);
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new TintedLabel(QString(), TextStyle::headline, Tint::primary, this);
    subtitle_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles);
    header->addStretch(1);
    updated_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    updated_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
    header->addWidget(updated_);
    refresh_ = new QToolButton(this);
    refresh_->setAutoRaise(true);
    header->addWidget(refresh_);
    layout->addLayout(header);
    layout->addWidget(new Divider(this));

    // Everything below the header scrolls; widgets added to the column are parented to the
    // scroll's content widget.
    auto* scroll = new ScrollColumn(QMargins(16, 16, 16, 16), 14, this);
    QWidget* content = scroll->content();
    QVBoxLayout* column = scroll->column();

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (int k = 0; k < 4; ++k) {
        auto* chip = new MetricChip(ChipContent{}, content);
        cards_.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // Holds the warning rows, which render deletes and rebuilds on every call.
    warnings_ = new QVBoxLayout;
    warnings_->setSpacing(6);
    column->addLayout(warnings_);

    auto* tapSection = new QVBoxLayout;
    tapSection->setSpacing(6);
    tapsTitle_ = new TintedLabel(QString(), TextStyle::subheadline, Tint::primary, content);
    tapsTitle_->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    tapsNote_ = wrapping(TextStyle::caption2, Tint::secondary, content);
    tapsRegistration_ = wrapping(TextStyle::caption2, Tint::tertiary, content);
    tapSection->addWidget(tapsTitle_);
    tapSection->addWidget(tapsNote_);
    tapSection->addWidget(tapsRegistration_);
    // The stack shows either the no-taps label or the table; render chooses by whether taps_ is
    // empty.
    tapArea_ = new QStackedWidget(content);
    noTaps_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, tapArea_);
    noTaps_->setContentsMargins(0, 8, 0, 8);
    noTaps_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tapArea_->addWidget(noTaps_);
    table_ = new QTableView(tapArea_);
    // Parented to the table, so the model is deleted with it.
    rows_ = new InputTapTableModel(table_);
    table_->setModel(rows_);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setSortingEnabled(false);
    table_->setMinimumHeight(tableMinimumHeight);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(36);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ColumnSizing::apply(*table_, rows_->sizings());
    tapArea_->addWidget(table_);
    tapSection->addWidget(tapArea_);
    column->addLayout(tapSection);

    explanation_ = wrapping(TextStyle::caption2, Tint::tertiary, content);
    column->addWidget(explanation_);
    column->addStretch(1);
    layout->addWidget(scroll, 1);

    loopTimer_ = new QTimer(this);
    loopTimer_->setObjectName(QStringLiteral("scanLoop"));
    // Single-shot: store re-arms it after each loop scan, so the interval counts from one result
    // to the next scan and a slow scan cannot overlap the next one.
    loopTimer_->setSingleShot(true);
    loopTimer_->setInterval(InputHealthPresenter::scanIntervalSeconds * 1000);
    connect(loopTimer_, &QTimer::timeout, this, [this] { scan(true); });
    connect(refresh_, &QToolButton::clicked, this, &InputHealthView::refresh);
    // Live process and heat changes only redraw with the stored scan; they do not start a scan.
    connect(&model_.live(), &LiveState::processesByPidChanged, this, &InputHealthView::render);
    connect(&model_.live(), &LiveState::heatChanged, this, &InputHealthView::render);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &InputHealthView::retranslate);
    // Sets the texts before the first show; this also renders once, with lastScan_ still at
    // farPast and no taps.
    retranslate();
}

// Resets every fixed text and the refresh icon, whose colour comes from the current palette, then
// renders so the presenter-made chip and warning texts are rebuilt too.
void InputHealthView::retranslate() {
    title_->setText(q(InputHealthPresenter::title()));
    subtitle_->setText(q(InputHealthPresenter::subtitle()));
    refresh_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::secondary, palette())));
    refresh_->setToolTip(q(InputHealthPresenter::refreshHelp()));
    tapsTitle_->setText(q(InputHealthPresenter::tapsTitle()));
    tapsNote_->setText(q(InputHealthPresenter::tapsNote()));
    tapsRegistration_->setText(q(InputHealthPresenter::tapsRegistrationNote()));
    noTaps_->setText(q(InputHealthPresenter::noTapsText()));
    explanation_->setText(q(InputHealthPresenter::explanation()));
    rows_->retranslate();
    render();
}

// The compositor CPU keeps its default when compositor::busiest finds no matching process.
InputHealthInput InputHealthView::input() const {
    InputHealthInput in;
    if (const EnrichedProcess* compositor = compositor::busiest(model_.live().processesByPid())) {
        in.compositorCPU = compositor->cpuPercent();
    }
    // The level of four, or unknown (-1) while nothing readable was found.
    in.thermalState = model_.live().heat().thermalState.value_or(-1);
    in.lowPowerMode = model_.live().heat().lowPowerMode;
    in.display = display_;
    in.taps = taps_;
    return in;
}

// May run many times between scans, so it only reads stored state and never scans.
void InputHealthView::render() {
    const InputHealthInput in = input();
    updated_->setText(q(InputHealthPresenter::updatedText(ProcessViewServices::localTimeOfDay(lastScan_))));
    const auto chips = InputHealthPresenter::cards(in);
    // Fills as many chips as both lists have: extra presenter cards are dropped, extra chips keep
    // their last content.
    for (std::size_t k = 0; k < cards_.size() && k < chips.size(); ++k) {
        cards_[k]->setContent({chips[k].title, chips[k].value, chips[k].tint});
    }
    // takeAt(0) returns null once the layout is empty, which ends the loop; each widget is hidden
    // at once and deleted later through the event loop, while the layout item is deleted right
    // away.
    while (QLayoutItem* old = warnings_->takeAt(0)) {
        if (QWidget* widget = old->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
    for (const auto& warning : InputHealthPresenter::warnings(in)) {
        // Each warning row holds a 15-pixel icon at the screen's device pixel ratio and a wrapping
        // label named "warning", the name warningTexts looks for.
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* icon = new QLabel(line);
        icon->setPixmap(SymbolIcons::pixmap(q(warning.symbol), 15, Palette::color(warning.tint, palette()),
                                            devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new TintedLabel(q(warning.text), TextStyle::callout, warning.tint, line);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("warning"));
        row->addWidget(text, 1);
        warnings_->addWidget(line);
        // A child created after its parent is shown stays hidden until shown explicitly.
        line->show();
    }
    // Passes every tap; the keyed model matches rows by tap id and updates them in place.
    rows_->setRecords(taps_);
    tapArea_->setCurrentWidget(taps_.empty() ? static_cast<QWidget*>(noTaps_) : table_);
    // The note on registrations explains the table's rows.
    tapsRegistration_->setVisible(!taps_.empty());
    // The no-taps label gets its own hinted height; the table gets tableMinimumHeight + 40 = 220.
    tapArea_->setFixedHeight(taps_.empty() ? noTaps_->sizeHint().height() : tableMinimumHeight + 40);
}

// A manual scan passes fromLoop false, so its store never re-arms the timer and the loop keeps its
// own schedule.
void InputHealthView::refresh() { scan(false); }

void InputHealthView::scan(bool fromLoop) {
    // The heat signals are read with every scan, so they are as fresh as the taps.
    model_.live().refreshHeat();
    // The screens are read here, on the GUI thread; the scanners run on a worker.
    auto displays = std::make_shared<QtDisplaySource>(QtDisplaySource::capture());
    // Shared pointers carry the display source and the result across threads; the QPointer lets
    // the queued call skip store when the view was destroyed while the worker ran.
    QPointer<InputHealthView> self(this);
    auto job = [self, displays, scanner = scanner_, fromLoop] {
        auto result = std::make_shared<ScanResult>(scanner(*displays));
        // Queued onto the application object's thread, the GUI thread, so store and render never
        // run on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, fromLoop] {
                if (self) self->store(*result, fromLoop);
            },
            Qt::QueuedConnection);
    };
    // The model's utility executor takes the job when one is set; otherwise Qt's global thread
    // pool runs it.
    const auto& executor = model_.services().utilityExecutor;
    if (executor) {
        executor->post(std::move(job));
    } else {
        QThreadPool::globalInstance()->start(std::move(job));
    }
}

// Takes the time from the model's clock when one is set, else from the system clock. Only a loop
// scan re-arms the timer, and only while still looping, so a scan that finishes after hide stores
// its result but ends the loop.
void InputHealthView::store(const ScanResult& result, bool fromLoop) {
    taps_ = result.taps;
    display_ = result.display;
    lastScan_ = model_.services().clock ? model_.services().clock->now() : Clock::system().now();
    render();
    if (fromLoop && looping_) loopTimer_->start();
}

QString InputHealthView::updatedText() const { return updated_->text(); }

// Only labels visible to the view count: labels removed by render are hidden before deleteLater
// runs, so ones not yet deleted are skipped.
std::vector<QString> InputHealthView::warningTexts() const {
    std::vector<QString> texts;
    for (auto* label : findChildren<TintedLabel*>(QStringLiteral("warning"))) {
        if (label->isVisibleTo(this)) texts.push_back(label->text());
    }
    return texts;
}

bool InputHealthView::showsTapTable() const { return tapArea_->currentWidget() == table_; }

// A second show while already looping starts no second loop; the first show scans at once instead
// of waiting one interval.
void InputHealthView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (looping_) return;
    looping_ = true;
    scan(true);
}

void InputHealthView::hideEvent(QHideEvent* event) {
    // The loop ends after its current scan: a scan in flight stores but does not re-arm.
    looping_ = false;
    loopTimer_->stop();
    QWidget::hideEvent(event);
}

}  // namespace quarn
