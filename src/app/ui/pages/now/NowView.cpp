#include "app/ui/pages/now/NowView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/present/RosterPresenter.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/components/VerdictCard.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/now/GroupDetailView.h"
#include "app/ui/pages/now/RosterDelegate.h"
#include "app/ui/pages/now/RosterTable.h"
#include "app/ui/pages/now/RosterTableModel.h"
#include "app/ui/pages/process/ProcessConfirmAlert.h"

namespace quarn {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QFrame* divider(QWidget* owner) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QString("color: %1; background: %1; border: none;")
                            .arg(Palette::separator(owner->palette()).name(QColor::HexArgb)));
    return line;
}

}  // namespace

NowView::NowView(AppModel& model, QWidget* parent) : NowView(model, ProcessViewServices::system(model), parent) {}

NowView::NowView(AppModel& model, ProcessViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)), pane_(model.selectedGroupID()) {
    setObjectName("nowView");
    build();
    retranslate();

    connect(&model_, &AppModel::groupsChanged, this, [this] {
        refreshRows();
        refreshInspector();
    });
    connect(&model_, &AppModel::lastSampleAtChanged, this, &NowView::refreshStatus);
    connect(&model_, &AppModel::verdictChanged, this, &NowView::refreshVerdict);
    connect(&model_, &AppModel::machineChanged, this, &NowView::refreshVerdict);
    connect(&model_, &AppModel::processCountChanged, this, &NowView::refreshVerdict);
    connect(&model_, &AppModel::swapTrendChanged, this, &NowView::refreshVerdict);
    connect(&model_, &AppModel::selectedGroupIDChanged, this, &NowView::selectionChangedInModel);
    connect(&model_, &AppModel::languageChanged, this, &NowView::retranslate);

    refreshRows();
    refreshVerdict();
    refreshStatus();
    refreshInspector();
    applyPane();
}

void NowView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The page's toolbar: search, then the time of the latest sample and "Deep scan".
    auto* toolbar = new QWidget;
    toolbar->setObjectName("nowToolbar");
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(16, 8, 16, 8);
    tools->setSpacing(12);
    search_ = new QLineEdit;
    search_->setObjectName("rosterSearch");
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(220);
    search_->setMaximumWidth(320);
    search_->addAction(SymbolIcons::icon("magnifyingglass", Palette::color(Tint::secondary, palette())),
                       QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.toStdString();
        refreshRows();
    });
    tools->addWidget(search_, 1);
    tools->addStretch(1);
    updated_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    updated_->setObjectName("updatedLabel");
    updated_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    tools->addWidget(updated_);
    deepScan_ = new QToolButton;
    deepScan_->setObjectName("deepScan");
    deepScan_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    deepScan_->setIcon(SymbolIcons::icon("wand.and.stars", Palette::color(Tint::accent, palette())));
    connect(deepScan_, &QToolButton::clicked, this, [this] { model_.deepScan(); });
    tools->addWidget(deepScan_);
    outer->addWidget(toolbar);
    outer->addWidget(divider(this));

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName("nowSplitter");
    splitter_->setHandleWidth(1);
    splitter_->setStyleSheet(QString("QSplitter#nowSplitter::handle { background: %1; }")
                                 .arg(Palette::separator(palette()).name(QColor::HexArgb)));

    auto* main = new QWidget;
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    verdict_ = new VerdictCard;
    // The card keeps a margin of its own so its rounded edge never meets the
    // splitter or the window's side.
    auto* verdictBox = new QVBoxLayout;
    verdictBox->setContentsMargins(14, 12, 14, 12);
    verdictBox->addWidget(verdict_);
    column->addLayout(verdictBox);
    column->addWidget(divider(this));

    rows_ = new RosterTableModel(this);
    table_ = new RosterTable;
    table_->setObjectName("rosterTable");
    table_->setModel(rows_);
    table_->setItemDelegate(new RosterDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setSortingEnabled(false);
    table_->setWordWrap(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(Typography::font(TextStyle::body)).height() + 12);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(40);
    const auto columns = RosterPresenter::columns();
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const RosterColumn& spec = columns[static_cast<std::size_t>(i)];
        if (!spec.maxWidth) {
            header->setSectionResizeMode(i, QHeaderView::Stretch);
        } else if (spec.minWidth == *spec.maxWidth) {
            header->setSectionResizeMode(i, QHeaderView::Fixed);
        } else {
            header->setSectionResizeMode(i, QHeaderView::Interactive);
        }
        header->resizeSection(i, spec.idealWidth);
    }
    // Dragged widths stay within each column's limits.
    connect(header, &QHeaderView::sectionResized, this, [header](int section, int, int size) {
        const auto specs = RosterPresenter::columns();
        if (section < 0 || section >= static_cast<int>(specs.size())) return;
        const RosterColumn& spec = specs[static_cast<std::size_t>(section)];
        if (!spec.maxWidth) return;
        const int clamped = std::clamp(size, spec.minWidth, *spec.maxWidth);
        if (clamped != size) header->resizeSection(section, clamped);
    });
    int minimum = 0;
    for (const auto& spec : columns) minimum += spec.minWidth;
    table_->setMinimumWidth(minimum + 2);
    column->addWidget(table_, 1);
    splitter_->addWidget(main);

    paneWidget_ = new QWidget;
    paneWidget_->setObjectName("inspectorPane");
    paneWidget_->setMinimumWidth(inspectorMinWidth);
    paneWidget_->setMaximumWidth(inspectorMaxWidth);
    auto* paneLayout = new QVBoxLayout(paneWidget_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneStack_ = new QStackedWidget;
    placeholder_ = new TintedLabel(QString(), TextStyle::body, Tint::secondary);
    placeholder_->setObjectName("inspectorPlaceholder");
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    paneStack_->addWidget(placeholder_);
    paneLayout->addWidget(paneStack_);
    splitter_->addWidget(paneWidget_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, true);
    outer->addWidget(splitter_, 1);

    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!syncingSelection_) userSelected();
    });
    connect(table_, &RosterTable::rowClicked, this, [this](int row) {
        const auto id = rows_->idAt(row);
        if (id && pane_.rowClicked(*id)) applyPane();
    });
    connect(table_, &RosterTable::emptySpaceClicked, this, [this] { model_.setSelectedGroupID(std::nullopt); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const auto id = rows_->idAt(index.row())) model_.setSelectedGroupID(*id);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &NowView::showContextMenu);
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        // Dragged shut: the pane closes as if the toolkit had closed it.
        if (pane_.isOpen() && splitter_->sizes().value(1) == 0 && pane_.paneClosed()) applyPane();
    });
}

void NowView::retranslate() {
    search_->setPlaceholderText(q(RosterPresenter::searchPrompt()));
    deepScan_->setText(q(RosterPresenter::deepScanText()));
    deepScan_->setToolTip(q(RosterPresenter::deepScanHelp()));
    placeholder_->setText(q(RosterPresenter::emptySelectionText()));
    rows_->retranslate();
    refreshRows();
    refreshStatus();
    if (detail_) detail_->setGroup(detail_->group());
}

QLabel* NowView::updatedLabel() const { return updated_; }
GroupDetailView* NowView::inspector() const { return detail_; }
QMessageBox* NowView::quitConfirmation() const { return quitAlert_; }

void NowView::refreshRows() {
    const double now = services_.now ? services_.now() : 0;
    syncingSelection_ = true;
    rows_->setGroups(RosterPresenter::filtered(model_.groups(), query_), now, model_.appIcons());
    syncingSelection_ = false;
    showModelSelection();
}

void NowView::refreshStatus() {
    const auto& at = model_.lastSampleAt();
    updated_->setVisible(at.has_value());
    if (at && services_.timeOfDay) updated_->setText(q(RosterPresenter::updatedText(services_.timeOfDay(*at))));
}

void NowView::refreshVerdict() {
    verdict_->setInputs(model_.verdict(), model_.machine(), model_.processCount(), model_.swapTrend());
}

void NowView::showModelSelection() {
    // The table shows the model's selection; a selection that is filtered
    // out shows no row, and that is never written back as "none".
    syncingSelection_ = true;
    QItemSelectionModel* selection = table_->selectionModel();
    const auto& id = model_.selectedGroupID();
    const std::optional<int> row = id ? rows_->rowOf(*id) : std::nullopt;
    if (row) {
        const QModelIndex index = rows_->index(*row, 0);
        if (!selection->isRowSelected(*row, {})) {
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    } else if (selection->hasSelection()) {
        selection->clearSelection();
    }
    syncingSelection_ = false;
}

void NowView::userSelected() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        model_.setSelectedGroupID(std::nullopt);
        return;
    }
    model_.setSelectedGroupID(rows_->idAt(selected.front().row()));
}

void NowView::selectionChangedInModel() {
    showModelSelection();
    refreshInspector();
    if (pane_.selectionChanged(model_.selectedGroupID())) applyPane();
}

void NowView::refreshInspector() {
    const std::optional<AppGroup> selected = model_.selectedGroup();
    if (!selected) {
        // The group left the list (or nothing is selected): the placeholder,
        // while the selection keeps its id.
        if (detail_) {
            paneStack_->removeWidget(detail_);
            detail_->deleteLater();
            detail_ = nullptr;
        }
        paneStack_->setCurrentWidget(placeholder_);
        return;
    }
    if (detail_ && detail_->group().id == selected->id) {
        detail_->setGroup(*selected);
        return;
    }
    if (detail_) {
        // Another group: a fresh inspector, dropping the old one's alert and sheets.
        paneStack_->removeWidget(detail_);
        detail_->deleteLater();
    }
    detail_ = new GroupDetailView(model_, *selected, services_, {});
    QPointer<GroupDetailView> shown(detail_);
    // The inspector's "Quit app" asks for the group it shows.
    connect(detail_->quitButton(), &QToolButton::clicked, this, [this, shown] {
        if (shown) requestQuit(shown->group());
    });
    paneStack_->addWidget(detail_);
    paneStack_->setCurrentWidget(detail_);
}

void NowView::applyPane() {
    const bool open = pane_.isOpen();
    paneWidget_->setVisible(open);
    if (!open) return;
    QList<int> sizes = splitter_->sizes();
    if (sizes.size() == 2 && (sizes[1] < inspectorMinWidth || !paneSized_)) {
        const int total = sizes[0] + sizes[1];
        const int pane = total > 0 ? std::min(inspectorIdealWidth, std::max(inspectorMinWidth, total / 2))
                                   : inspectorIdealWidth;
        splitter_->setSizes({std::max(0, total - pane), pane});
        paneSized_ = total > 0;
    }
}

void NowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (pane_.isOpen() && !paneSized_) applyPane();
}

void NowView::requestQuit(const AppGroup& group) {
    quitTarget_ = group;
    if (quitAlert_) quitAlert_->close();
    const QuitAlert alert = RosterPresenter::quitAlert(quitTarget_, services_.canManage, model_.collectorPid());
    // The alert keeps its own copy: later samples do not change what it stops.
    const AppGroup target = group;
    AppModel* model = &model_;
    const ManageCheck canManage = services_.canManage;
    quitAlert_ = ProcessConfirmAlert::openTexts(
        this, alert.title, alert.message.value_or(""), alert.confirmText, alert.cancelText,
        [model, target, canManage] {
            model->terminateAll(RosterPresenter::quitTargets(target, canManage, model->collectorPid()));
        });
}

QMenu* NowView::makeContextMenu(const QPoint& viewportPos) {
    const QModelIndex index = table_->indexAt(viewportPos);
    std::vector<std::string> ids;
    if (index.isValid()) {
        if (const auto id = rows_->idAt(index.row())) ids.push_back(*id);
    }
    const auto entries = RosterPresenter::contextMenu(model_.groups(), ids, services_.canManage, model_.collectorPid());
    if (!entries) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* quit = menu->addAction(q(entries->quitText));
    quit->setObjectName("quitApp");
    quit->setEnabled(entries->quitEnabled);
    const AppGroup group = entries->group;
    connect(quit, &QAction::triggered, this, [this, group] { requestQuit(group); });
    menu->addSeparator();
    QAction* reveal = menu->addAction(q(entries->revealText));
    reveal->setObjectName("showInFinder");
    reveal->setEnabled(entries->revealPath.has_value());
    const auto path = entries->revealPath;
    const auto desktop = services_.desktop;
    connect(reveal, &QAction::triggered, this, [path, desktop] {
        if (path && desktop) desktop->revealFile(*path);
    });
    return menu;
}

void NowView::showContextMenu(const QPoint& pos) {
    if (QMenu* menu = makeContextMenu(pos)) menu->popup(table_->viewport()->mapToGlobal(pos));
}

}  // namespace quarn
