/*
 * Builds the disk page: a header with description, progress, current path, summary, note and
 * rescan button, above a stacked body that shows the scanning page, the empty invitation or the
 * table with the inspector beside it. InspectorState signals drive it. Usage and scanning changes
 * reload the rows and pick the body page. Progress, current path and timing changes only re-render
 * the header. Selection changes sync the table and the inspector detail. The selected entry lives
 * in the model as an id, which TableSelection maps to and from table rows. While the page is
 * shown, a timer re-renders the header, and showing the page may start a scan and then apply a
 * selection named by an environment variable.
 */
#include "app/ui/pages/disk/DiskView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/InspectorState.h"
#include "app/model/ModelServices.h"
#include "app/model/SettingsState.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/InspectorPane.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TableSelection.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/disk/DiskDetailView.h"
#include "app/ui/pages/disk/DiskNameDelegate.h"
#include "app/ui/pages/disk/DiskTableModel.h"

namespace quarn {
namespace {

constexpr int headerBarWidth = 130;
constexpr int currentMaxWidth = 220;
// The scanning page's text is elided to twice this width.
constexpr int scanningBarWidth = 320;
constexpr int emptyMessageWidth = 420;
// The inspector column of the detail pane: wider than most, for the paths of its items.
constexpr InspectorPane::Widths paneWidths{360, 430, 600};

// The range 0–1000 means values are given in permille, which permille() supplies.
QProgressBar* progressBar(int width, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setFixedHeight(6);
    return bar;
}

// Clamps, then truncates. For example, 0.4567 becomes 456, -0.2 becomes 0 and 1.5 becomes 1000.
int permille(double fraction) { return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000); }

}  // namespace

// Uses the system desktop services for revealing files.
DiskView::DiskView(AppModel& model, QWidget* parent) : DiskView(model, DesktopServices::system(), parent) {}

DiskView::DiskView(AppModel& model, std::shared_ptr<DesktopServices> desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(std::move(desktop)) {
    // buildHeader and buildBody reach this layout through layout() and a cast, so it must be
    // installed first. The calls here fix the order: header, divider, body.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    layout->addWidget(new Divider(this));
    buildBody();

    // Only started in showEvent and stopped in hideEvent, so the note's age is re-rendered only
    // while the page is visible.
    ageTimer_ = new QTimer(this);
    ageTimer_->setObjectName(QStringLiteral("ageTimer"));
    ageTimer_->setInterval(ageRefreshSeconds * 1000);
    connect(ageTimer_, &QTimer::timeout, this, &DiskView::refreshHeader);

    // Both usage and scanning changes rerun applyUsage, because the choice of body page depends on
    // both.
    connect(&model_.inspector(), &InspectorState::diskUsageChanged, this, &DiskView::applyUsage);
    connect(&model_.inspector(), &InspectorState::diskScanningChanged, this, &DiskView::applyUsage);
    connect(&model_.inspector(), &InspectorState::diskProgressChanged, this, &DiskView::refreshHeader);
    connect(&model_.inspector(), &InspectorState::diskCurrentChanged, this, &DiskView::refreshHeader);
    connect(&model_.inspector(), &InspectorState::diskScannedAtChanged, this, &DiskView::refreshHeader);
    connect(&model_.inspector(), &InspectorState::diskScanDurationChanged, this, &DiskView::refreshHeader);
    connect(&model_.inspector(), &InspectorState::selectedDiskIDChanged, this, &DiskView::onSelectedDiskChanged);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &DiskView::retranslate);

    // retranslate fills every text and ends with refreshHeader. applyUsage then loads the rows and
    // picks the first page.
    retranslate();
    applyUsage();
}

void DiskView::buildHeader() {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 10, 18, 10);
    header->setSpacing(10);
    description_ = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, this);
    // Gets stretch 1 in the header row, so the other widgets keep their hints and sit at the
    // right.
    description_->setWordWrap(true);
    // Keeps the height-for-width that word wrapping set, so the header is as tall as the wrapped text.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    description_->setSizePolicy(policy);
    headerProgress_ = progressBar(headerBarWidth, this);
    current_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, this);
    // Matches the width refreshHeader elides the path to.
    current_->setMaximumWidth(currentMaxWidth);
    current_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    summary_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    summary_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    note_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    rescan_ = new QPushButton(this);
    header->addWidget(description_, 1);
    header->addWidget(headerProgress_);
    header->addWidget(current_);
    header->addWidget(summary_);
    header->addWidget(note_);
    header->addWidget(rescan_);
    // Relies on the constructor's QVBoxLayout; with any other layout the cast would yield null.
    qobject_cast<QVBoxLayout*>(layout())->addLayout(header);
    // Passes true, as the empty page's button and Return shortcut do; whenShown passes false.
    connect(rescan_, &QPushButton::clicked, this, [this] { model_.inspector().scanDisk(true); });
}

void DiskView::buildBody() {
    body_ = new QStackedWidget(this);

    // The first scan: one bar and what it measures, centred.
    scanningPage_ = new QWidget(body_);
    auto* scanning = new QVBoxLayout(scanningPage_);
    scanning->setSpacing(12);
    // The stretches above and below centre the three widgets vertically.
    scanning->addStretch(1);
    scanningProgress_ = progressBar(scanningBarWidth, scanningPage_);
    scanningText_ = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, scanningPage_);
    scanningText_->setAlignment(Qt::AlignCenter);
    scanningNote_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, scanningPage_);
    scanningNote_->setAlignment(Qt::AlignCenter);
    scanning->addWidget(scanningProgress_, 0, Qt::AlignHCenter);
    scanning->addWidget(scanningText_, 0, Qt::AlignHCenter);
    scanning->addWidget(scanningNote_, 0, Qt::AlignHCenter);
    scanning->addStretch(1);
    body_->addWidget(scanningPage_);

    // No results: the invitation to scan.
    emptyPage_ = new QWidget(body_);
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->setSpacing(10);
    empty->addStretch(1);
    auto* symbol = new QLabel(emptyPage_);
    symbol->setObjectName(QStringLiteral("emptySymbol"));
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("internaldrive"), 34,
                                          Palette::color(Tint::tertiary, palette()), devicePixelRatioF()));
    auto* title = new TintedLabel(QString(), TextStyle::headline, Tint::primary, emptyPage_);
    // retranslate finds the title and message again through these object names.
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* message = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, emptyPage_);
    message->setObjectName(QStringLiteral("emptyMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    // A fixed width lets retranslate compute the wrapped height for exactly this width.
    message->setFixedWidth(emptyMessageWidth);
    startScan_ = new QPushButton(emptyPage_);
    startScan_->setDefault(true);
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    empty->addWidget(title, 0, Qt::AlignHCenter);
    empty->addWidget(message, 0, Qt::AlignHCenter);
    empty->addWidget(startScan_, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    body_->addWidget(emptyPage_);
    connect(startScan_, &QPushButton::clicked, this, [this] { model_.inspector().scanDisk(true); });
    // Return starts a scan while the invitation is shown.
    startShortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    startShortcut_->setContext(Qt::WindowShortcut);
    connect(startShortcut_, &QShortcut::activated, this, [this] {
        if (body() == DiskBody::empty && isVisible()) model_.inspector().scanDisk(true);
    });

    // Results: the table with the inspector beside it.
    splitter_ = new QSplitter(Qt::Horizontal, body_);
    table_ = new PageTable(30, splitter_);
    // Parented to the table, so it is destroyed with it.
    rows_ = new DiskTableModel(table_);
    table_->setModel(rows_);
    table_->setItemDelegateForColumn(DiskTableModel::appColumn, new DiskNameDelegate(table_));
    // Makes the table emit customContextMenuRequested, handled below, instead of calling
    // contextMenuEvent.
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->horizontalHeader()->setMinimumSectionSize(40);
    ColumnSizing::apply(*table_, rows_->sizings());
    splitter_->addWidget(table_);
    pane_ =
        new InspectorPane(*splitter_, model_.inspector().selectedDiskID(), {.widths = paneWidths, .closeButton = true});
    body_->addWidget(splitter_);
    qobject_cast<QVBoxLayout*>(layout())->addWidget(body_, 1);

    // The first lambda maps the model's selected id to a row: nullopt when there is no id or the
    // id has no row. The second writes a row back as its key, or clears the selection with
    // nullopt.
    selection_ = new TableSelection(
        *table_,
        [this] {
            const auto& id = model_.inspector().selectedDiskID();
            return id ? rows_->rowOf(*id) : std::nullopt;
        },
        [this](std::optional<int> row) {
            model_.inspector().setSelectedDiskID(row ? rows_->keyAt(*row) : std::nullopt);
        });
    connect(table_, &PageTable::rowClicked, this, &DiskView::rowActivated);
    // A double click first makes the row the model's selection, then lets the pane react as to a
    // click on that row.
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The primary action selects the row; on the selected row it reopens the inspector.
        if (const auto id = rows_->keyAt(index.row())) model_.inspector().setSelectedDiskID(*id);
        rowActivated(index.row());
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = table_->indexAt(point);
        // A click outside any row passes -1.
        QMenu* menu = makeTableMenu(index.isValid() ? index.row() : -1);
        // An empty menu is deleted at once instead of popping up as an empty box.
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        // popup() does not block, so the menu deletes itself when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table_->viewport()->mapToGlobal(point));
    });
}

void DiskView::retranslate() {
    description_->setText(q(DiskPresenter::description()));
    rescan_->setText(q(DiskPresenter::rescanTitle()));
    rescan_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::primary, palette())));
    scanningNote_->setText(q(DiskPresenter::scanningNote()));
    emptyPage_->findChild<TintedLabel*>(QStringLiteral("emptyTitle"))->setText(q(DiskPresenter::emptyTitle()));
    auto* message = emptyPage_->findChild<TintedLabel*>(QStringLiteral("emptyMessage"));
    message->setText(q(DiskPresenter::emptyMessage()));
    // A box layout sizes a wrapping label from its one-line hint; without the
    // real height its lines were squeezed over each other.
    message->setMinimumHeight(message->heightForWidth(emptyMessageWidth));
    startScan_->setText(q(DiskPresenter::startScanTitle()));
    pane_->setPlaceholderText(q(DiskPresenter::noSelectionText()));
    // Lets the model's cached texts follow the new language. An open detail pane and the header
    // are redrawn too.
    rows_->retranslate();
    if (DiskDetailView* shown = detail()) shown->redraw();
    refreshHeader();
}

double DiskView::now() const {
    // An injected clock wins; otherwise the system clock is used.
    const auto& clock = model_.services().clock;
    return clock ? clock->now() : Clock::system().now();
}

void DiskView::refreshHeader() {
    // Holds a pointer to the model's usage, not a copy, and is used only within this call.
    DiskPageInput input{&model_.inspector().diskUsage(),    model_.inspector().diskScanning(),
                        model_.inspector().diskProgress(),  model_.inspector().diskCurrent(),
                        model_.inspector().diskScannedAt(), model_.inspector().diskScanDuration()};
    const DiskHeader header = DiskPresenter::header(input, now());
    headerProgress_->setVisible(header.showProgress);
    current_->setVisible(header.showProgress);
    headerProgress_->setValue(permille(header.progress));
    // Eliding in the middle keeps both ends of a long path visible; the tooltip carries the full
    // text.
    current_->setText(current_->fontMetrics().elidedText(q(header.current), Qt::ElideMiddle, currentMaxWidth));
    current_->setToolTip(plainToolTip(q(header.current)));
    // Each label is hidden when the presenter gives it no text.
    summary_->setVisible(!header.summary.empty());
    summary_->setText(q(header.summary));
    note_->setVisible(!header.scanNote.empty());
    note_->setText(q(header.scanNote));
    rescan_->setEnabled(header.rescanEnabled);
    // The scanning page's bar reads the model's progress directly, not the header's value.
    scanningProgress_->setValue(permille(model_.inspector().diskProgress()));
    scanningText_->setText(scanningText_->fontMetrics().elidedText(
        q(DiskPresenter::scanningText(model_.inspector().diskCurrent())), Qt::ElideMiddle, 2 * scanningBarWidth));
}

// isVisibleTo(this) checks visibility relative to this view, so these report correctly even while
// the page itself is not on screen.
QString DiskView::scanNoteText() const { return note_->isVisibleTo(this) ? note_->text() : QString(); }
QString DiskView::summaryText() const { return summary_->isVisibleTo(this) ? summary_->text() : QString(); }

DiskBody DiskView::body() const {
    if (body_->currentWidget() == scanningPage_) return DiskBody::scanning;
    if (body_->currentWidget() == emptyPage_) return DiskBody::empty;
    // Any other current widget is the splitter, reported as the table.
    return DiskBody::table;
}

bool DiskView::showsInspector() const { return pane_->isOpen(); }
DiskDetailView* DiskView::detail() const { return qobject_cast<DiskDetailView*>(pane_->detail()); }

void DiskView::applyUsage() {
    // setRecords runs inside selection_->refresh, so TableSelection can re-sync the table's
    // selection around the change of rows.
    selection_->refresh([this] { rows_->setRecords(model_.inspector().diskUsage()); });
    // Only usage and the scanning flag decide the body page, so the other fields are given neutral
    // values.
    DiskPageInput input{&model_.inspector().diskUsage(), model_.inspector().diskScanning(), 0, {}, std::nullopt, 0};
    switch (DiskPresenter::body(input)) {
        case DiskBody::scanning: body_->setCurrentWidget(scanningPage_); break;
        case DiskBody::table: body_->setCurrentWidget(splitter_); break;
        case DiskBody::empty: body_->setCurrentWidget(emptyPage_); break;
    }
    updateInspector();
    refreshHeader();
}

void DiskView::onSelectedDiskChanged() {
    // Brings the table selection and the pane in line with the new id before the detail is
    // updated.
    selection_->show();
    pane_->selectionChanged(model_.inspector().selectedDiskID());
    updateInspector();
}

void DiskView::rowActivated(int row) {
    // Rows with no key are ignored.
    if (const auto id = rows_->keyAt(row)) pane_->rowClicked(*id);
}

void DiskView::closeInspector() { pane_->close(); }

void DiskView::updateInspector() {
    const AppDiskUsage* entry =
        DiskPresenter::entry(model_.inspector().diskUsage(), model_.inspector().selectedDiskID());
    // With no matching entry the pane loses its detail.
    if (entry == nullptr) {
        pane_->setDetail(nullptr);
        return;
    }
    // For the same entry the existing detail is updated in place, which keeps its state such as
    // the filter.
    if (DiskDetailView* shown = detail(); shown && shown->usageID() == entry->id) {
        shown->setUsage(*entry);
        return;
    }
    // Another entry: a fresh pane, its filter back at "All".
    pane_->setDetail(new DiskDetailView(*entry, desktop_, nullptr));
}

QMenu* DiskView::makeTableMenu(int row) {
    auto* menu = new QMenu(this);
    const auto id = rows_->keyAt(row);
    const auto titles = DiskPresenter::menuTitles(model_.inspector().diskUsage(), id);
    const AppDiskUsage* entry = DiskPresenter::entry(model_.inspector().diskUsage(), id);
    // The menu comes back empty when the row has no titles or no entry; the caller then discards
    // it.
    if (titles.empty() || entry == nullptr) return menu;
    const auto path = DiskPresenter::revealPath(*entry);
    // The action's lambda holds its own copy of the shared pointer and the path, so it does not
    // reach back into the view. It reveals only when both are present.
    auto desktop = desktop_;
    menu->addAction(q(titles.front()), [desktop, path] {
        if (desktop && path) desktop->revealFile(*path);
    });
    return menu;
}

void DiskView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The header is re-rendered before the timer starts, so an age that went stale while hidden is
    // fixed at once.
    refreshHeader();
    ageTimer_->start();
    whenShown();
}

void DiskView::hideEvent(QHideEvent* event) {
    ageTimer_->stop();
    QWidget::hideEvent(event);
}

void DiskView::whenShown() {
    // The QPointer lets the lambda do nothing if the view is destroyed before it runs.
    QPointer<DiskView> self(this);
    auto selectFromEnvironment = [self] {
        if (!self) return;
        const auto& environment = self->model_.services().environment;
        // An injected environment wins; otherwise the process environment is read.
        const auto value = environment ? environment->value("QUARN_DISK_SELECT")
                                       : EnvironmentVariables::system().value("QUARN_DISK_SELECT");
        const auto id = DiskPresenter::environmentSelection(value);
        if (!id) return;
        self->model_.inspector().setSelectedDiskID(*id);
        // The variable asks for this entry's details even when the model
        // already held it (a page built again over the same selection).
        self->pane_->selectionChanged(id);
        self->pane_->open();
    };
    if (DiskPresenter::scansWhenShown(model_.inspector().diskUsage())) {
        // The selection step is handed to scanDisk instead of running now.
        model_.inspector().scanDisk(false, selectFromEnvironment);
        return;
    }
    selectFromEnvironment();
}

}  // namespace quarn
