#include "app/ui/pages/disk/DiskView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/disk/DiskDetailView.h"
#include "app/ui/pages/disk/DiskNameDelegate.h"
#include "app/ui/pages/disk/DiskTable.h"
#include "app/ui/pages/disk/DiskTableModel.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr ColumnSizing columnWidths[DiskTableModel::columnCount_] = {
    {230, 180, ColumnSizing::unbounded}, {94, 80, 120}, {84, 72, 110}, {84, 72, 110}, {84, 72, 110},
    ColumnSizing::fixed(46)};

constexpr int headerBarWidth = 130;
constexpr int currentMaxWidth = 220;
constexpr int scanningBarWidth = 320;
constexpr int emptyMessageWidth = 420;
// The inspector column of the detail pane.
constexpr int paneMinimum = 360;
constexpr int paneIdeal = 430;
constexpr int paneMaximum = 600;

QProgressBar* progressBar(int width, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedWidth(width);
    bar->setFixedHeight(6);
    return bar;
}

int permille(double fraction) { return static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000); }

}  // namespace

DiskView::DiskView(AppModel& model, QWidget* parent) : DiskView(model, DesktopServices::system(), parent) {}

DiskView::DiskView(AppModel& model, std::shared_ptr<DesktopServices> desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(std::move(desktop)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    layout->addWidget(new Divider(this));
    buildBody();

    ageTimer_ = new QTimer(this);
    ageTimer_->setObjectName(QStringLiteral("ageTimer"));
    ageTimer_->setInterval(ageRefreshSeconds * 1000);
    connect(ageTimer_, &QTimer::timeout, this, &DiskView::refreshHeader);

    connect(&model_, &AppModel::diskUsageChanged, this, &DiskView::applyUsage);
    connect(&model_, &AppModel::diskScanningChanged, this, &DiskView::applyUsage);
    connect(&model_, &AppModel::diskProgressChanged, this, &DiskView::refreshHeader);
    connect(&model_, &AppModel::diskCurrentChanged, this, &DiskView::refreshHeader);
    connect(&model_, &AppModel::diskScannedAtChanged, this, &DiskView::refreshHeader);
    connect(&model_, &AppModel::diskScanDurationChanged, this, &DiskView::refreshHeader);
    connect(&model_, &AppModel::selectedDiskIDChanged, this, &DiskView::onSelectedDiskChanged);
    connect(&model_, &AppModel::languageChanged, this, &DiskView::retranslate);

    retranslate();
    applyUsage();
}

void DiskView::buildHeader() {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 10, 18, 10);
    header->setSpacing(10);
    description_ = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, this);
    description_->setWordWrap(true);
    description_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerProgress_ = progressBar(headerBarWidth, this);
    current_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, this);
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
    qobject_cast<QVBoxLayout*>(layout())->addLayout(header);
    connect(rescan_, &QPushButton::clicked, this, [this] { model_.scanDisk(true); });
}

void DiskView::buildBody() {
    body_ = new QStackedWidget(this);

    // The first scan: one bar and what it measures, centred.
    scanningPage_ = new QWidget(body_);
    auto* scanning = new QVBoxLayout(scanningPage_);
    scanning->setSpacing(12);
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
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* message = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, emptyPage_);
    message->setObjectName(QStringLiteral("emptyMessage"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setFixedWidth(emptyMessageWidth);
    startScan_ = new QPushButton(emptyPage_);
    startScan_->setDefault(true);
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    empty->addWidget(title, 0, Qt::AlignHCenter);
    empty->addWidget(message, 0, Qt::AlignHCenter);
    empty->addWidget(startScan_, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    body_->addWidget(emptyPage_);
    connect(startScan_, &QPushButton::clicked, this, [this] { model_.scanDisk(true); });
    // Return starts a scan while the invitation is shown.
    startShortcut_ = new QShortcut(QKeySequence(Qt::Key_Return), this);
    startShortcut_->setContext(Qt::WindowShortcut);
    connect(startShortcut_, &QShortcut::activated, this, [this] {
        if (body() == DiskBody::empty && isVisible()) model_.scanDisk(true);
    });

    // Results: the table with the inspector beside it.
    splitter_ = new QSplitter(Qt::Horizontal, body_);
    splitter_->setChildrenCollapsible(false);
    table_ = new DiskTable(splitter_);
    rows_ = new DiskTableModel(table_);
    table_->setModel(rows_);
    table_->setItemDelegateForColumn(DiskTableModel::appColumn, new DiskNameDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setSortingEnabled(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(30);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setMinimumSectionSize(40);
    ColumnSizing::apply(*table_, columnWidths);
    table_->horizontalHeader()->setSectionResizeMode(DiskTableModel::appColumn, QHeaderView::Stretch);

    pane_ = new QWidget(splitter_);
    pane_->setMinimumWidth(paneMinimum);
    pane_->setMaximumWidth(paneMaximum);
    auto* paneLayout = new QVBoxLayout(pane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto* paneBar = new QHBoxLayout;
    paneBar->setContentsMargins(8, 6, 8, 0);
    paneBar->addStretch(1);
    closePane_ = new QToolButton(pane_);
    closePane_->setAutoRaise(true);
    paneBar->addWidget(closePane_);
    paneLayout->addLayout(paneBar);
    paneStack_ = new QStackedWidget(pane_);
    noSelection_ = new TintedLabel(QString(), TextStyle::body, Tint::secondary, paneStack_);
    noSelection_->setAlignment(Qt::AlignCenter);
    noSelection_->setWordWrap(true);
    paneStack_->addWidget(noSelection_);
    paneLayout->addWidget(paneStack_, 1);
    splitter_->addWidget(table_);
    splitter_->addWidget(pane_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    pane_->hide();
    body_->addWidget(splitter_);
    qobject_cast<QVBoxLayout*>(layout())->addWidget(body_, 1);

    connect(closePane_, &QToolButton::clicked, this, &DiskView::closeInspector);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &DiskView::tableSelectionChanged);
    connect(table_, &DiskTable::rowClicked, this, &DiskView::rowActivated);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The primary action selects the row; on the selected row it reopens the inspector.
        if (const auto id = rows_->idAt(index.row())) model_.setSelectedDiskID(*id);
        rowActivated(index.row());
    });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = table_->indexAt(point);
        QMenu* menu = makeTableMenu(index.isValid() ? index.row() : -1);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table_->viewport()->mapToGlobal(point));
    });
}

void DiskView::retranslate() {
    description_->setText(q(DiskPagePresenter::description()));
    rescan_->setText(q(DiskPagePresenter::rescanTitle()));
    rescan_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::primary, palette())));
    scanningNote_->setText(q(DiskPagePresenter::scanningNote()));
    emptyPage_->findChild<TintedLabel*>(QStringLiteral("emptyTitle"))->setText(q(DiskPagePresenter::emptyTitle()));
    auto* message = emptyPage_->findChild<TintedLabel*>(QStringLiteral("emptyMessage"));
    message->setText(q(DiskPagePresenter::emptyMessage()));
    // A box layout sizes a wrapping label from its one-line hint; without the
    // real height its lines were squeezed over each other.
    message->setMinimumHeight(message->heightForWidth(emptyMessageWidth));
    startScan_->setText(q(DiskPagePresenter::startScanTitle()));
    noSelection_->setText(q(DiskPagePresenter::noSelectionText()));
    closePane_->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), Palette::color(Tint::secondary, palette())));
    rows_->retranslate();
    if (detail_) detail_->redraw();
    refreshHeader();
}

double DiskView::now() const {
    const auto& clock = model_.services().clock;
    return clock ? clock->now() : Clock::system().now();
}

void DiskView::refreshHeader() {
    DiskPageInput input{&model_.diskUsage(),     model_.diskScanning(),      model_.diskProgress(),
                        model_.diskCurrent(),    model_.diskScannedAt(),     model_.diskScanDuration()};
    const DiskHeader header = DiskPagePresenter::header(input, now());
    headerProgress_->setVisible(header.showProgress);
    current_->setVisible(header.showProgress);
    headerProgress_->setValue(permille(header.progress));
    current_->setText(current_->fontMetrics().elidedText(q(header.current), Qt::ElideMiddle, currentMaxWidth));
    current_->setToolTip(plainToolTip(q(header.current)));
    summary_->setVisible(!header.summary.empty());
    summary_->setText(q(header.summary));
    note_->setVisible(!header.scanNote.empty());
    note_->setText(q(header.scanNote));
    rescan_->setEnabled(header.rescanEnabled);
    scanningProgress_->setValue(permille(model_.diskProgress()));
    scanningText_->setText(scanningText_->fontMetrics().elidedText(
        q(DiskPagePresenter::scanningText(model_.diskCurrent())), Qt::ElideMiddle, 2 * scanningBarWidth));
}

QString DiskView::scanNoteText() const { return note_->isVisibleTo(this) ? note_->text() : QString(); }
QString DiskView::summaryText() const { return summary_->isVisibleTo(this) ? summary_->text() : QString(); }

DiskBody DiskView::body() const {
    if (body_->currentWidget() == scanningPage_) return DiskBody::scanning;
    if (body_->currentWidget() == emptyPage_) return DiskBody::empty;
    return DiskBody::table;
}

void DiskView::applyUsage() {
    syncing_ = true;
    rows_->setRows(model_.diskUsage());
    syncing_ = false;
    DiskPageInput input{&model_.diskUsage(), model_.diskScanning(), 0, {}, std::nullopt, 0};
    switch (DiskPagePresenter::body(input)) {
        case DiskBody::scanning: body_->setCurrentWidget(scanningPage_); break;
        case DiskBody::table: body_->setCurrentWidget(splitter_); break;
        case DiskBody::empty: body_->setCurrentWidget(emptyPage_); break;
    }
    applySelection();
    updateInspector();
    refreshHeader();
}

void DiskView::applySelection() {
    const auto& id = model_.selectedDiskID();
    const auto row = id ? rows_->rowOf(*id) : std::nullopt;
    auto* selection = table_->selectionModel();
    const auto current = selection->selectedRows();
    if (row && current.size() == 1 && current.front().row() == *row) return;
    syncing_ = true;
    if (row) {
        selection->select(rows_->index(*row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
    }
    syncing_ = false;
}

void DiskView::tableSelectionChanged() {
    if (syncing_) return;
    const auto selected = table_->selectionModel()->selectedRows();
    model_.setSelectedDiskID(selected.isEmpty() ? std::nullopt : rows_->idAt(selected.front().row()));
}

void DiskView::onSelectedDiskChanged() {
    applySelection();
    inspector_.selectionChanged(model_.selectedDiskID());
    showPane(inspector_.isOpen());
    updateInspector();
}

void DiskView::rowActivated(int row) {
    const auto id = rows_->idAt(row);
    if (!id) return;
    inspector_.rowActivated(*id, model_.selectedDiskID());
    showPane(inspector_.isOpen());
}

void DiskView::closeInspector() {
    inspector_.close();
    showPane(false);
}

void DiskView::showPane(bool show) {
    if (show == pane_->isVisibleTo(this)) return;
    pane_->setVisible(show);
    if (!show) return;
    const int total = splitter_->width();
    splitter_->setSizes({std::max(total - paneIdeal, 200), paneIdeal});
}

void DiskView::updateInspector() {
    const AppDiskUsage* entry = DiskPagePresenter::entry(model_.diskUsage(), model_.selectedDiskID());
    if (entry == nullptr) {
        if (detail_) {
            paneStack_->removeWidget(detail_);
            detail_->deleteLater();
            detail_ = nullptr;
        }
        paneStack_->setCurrentWidget(noSelection_);
        return;
    }
    if (detail_ && detail_->usageID() == entry->id) {
        detail_->setUsage(*entry);
        return;
    }
    // Another entry: a fresh pane, its filter back at "All".
    if (detail_) {
        paneStack_->removeWidget(detail_);
        detail_->deleteLater();
    }
    detail_ = new DiskDetailView(*entry, desktop_, paneStack_);
    paneStack_->addWidget(detail_);
    paneStack_->setCurrentWidget(detail_);
}

QMenu* DiskView::makeTableMenu(int row) {
    auto* menu = new QMenu(this);
    const auto id = rows_->idAt(row);
    const auto titles = DiskPagePresenter::menuTitles(model_.diskUsage(), id);
    const AppDiskUsage* entry = DiskPagePresenter::entry(model_.diskUsage(), id);
    if (titles.empty() || entry == nullptr) return menu;
    const auto path = DiskPagePresenter::revealPath(*entry);
    auto desktop = desktop_;
    menu->addAction(q(titles.front()), [desktop, path] {
        if (desktop && path) desktop->revealFile(*path);
    });
    return menu;
}

void DiskView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshHeader();
    ageTimer_->start();
    whenShown();
}

void DiskView::hideEvent(QHideEvent* event) {
    ageTimer_->stop();
    QWidget::hideEvent(event);
}

void DiskView::whenShown() {
    QPointer<DiskView> self(this);
    auto selectFromEnvironment = [self] {
        if (!self) return;
        const auto& environment = self->model_.services().environment;
        const auto value = environment ? environment->value("QUARN_DISK_SELECT")
                                       : EnvironmentVariables::system().value("QUARN_DISK_SELECT");
        const auto id = DiskPagePresenter::environmentSelection(value);
        if (!id) return;
        self->model_.setSelectedDiskID(*id);
        // The variable asks for this entry's details even when the model
        // already held it (a page built again over the same selection).
        self->inspector_.selectionChanged(id);
        self->showPane(true);
    };
    if (DiskPagePresenter::scansWhenShown(model_.diskUsage())) {
        model_.scanDisk(false, selectFromEnvironment);
        return;
    }
    selectFromEnvironment();
}

}  // namespace quarn
