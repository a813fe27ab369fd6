/*
 * Builds and drives the roster page: a toolbar, then a verdict card over a table of app groups,
 * and an inspector pane beside them in a splitter. Live-state signals flow in from the model. A
 * group change refreshes the rows and the inspector, the four verdict inputs are merged into one
 * queued card refresh, and a change of the model's selected group id is mirrored into the table
 * and the pane. The table writes the selection back through TableSelection, so the model's id is
 * the single record of the selection. Quits from the context menu or the inspector's button both
 * go through requestQuit, which keeps at most one confirmation open.
 */
#include "app/ui/pages/now/NowView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"
#include "app/model/ModelActions.h"
#include "app/model/SettingsState.h"
#include "app/present/now/NowPresenter.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/InspectorPane.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TableSelection.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/components/VerdictCard.h"
#include "app/ui/icons/AppIcons.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/now/GroupDetailView.h"
#include "app/ui/pages/now/RosterDelegate.h"
#include "app/ui/pages/now/RosterTableModel.h"
#include "app/ui/pages/process/ProcessConfirmAlert.h"

namespace quarn {

// Uses the services that ProcessViewServices::system builds for the model; the second constructor
// takes them from the caller instead.
NowView::NowView(AppModel& model, QWidget* parent) : NowView(model, ProcessViewServices::system(model), parent) {}

NowView::NowView(AppModel& model, ProcessViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    setObjectName("nowView");
    // build() must come first: retranslate() writes to search_, deepScan_, pane_ and rows_, which
    // build() creates.
    build();
    retranslate();

    // Each new group list updates both the table and, if one is shown, the inspector.
    connect(&model_.live(), &LiveState::groupsChanged, this, [this] {
        refreshRows();
        refreshInspector();
    });
    connect(&model_.live(), &LiveState::lastSampleAtChanged, this, &NowView::refreshStatus);
    // One live sample publishes the machine, the verdict and the process
    // count one after the other; the card is given them once, after the last.
    connect(&model_.live(), &LiveState::verdictChanged, this, &NowView::scheduleVerdict);
    connect(&model_.live(), &LiveState::machineChanged, this, &NowView::scheduleVerdict);
    connect(&model_.live(), &LiveState::processCountChanged, this, &NowView::scheduleVerdict);
    connect(&model_.live(), &LiveState::swapTrendChanged, this, &NowView::scheduleVerdict);
    // A selection set elsewhere reaches the table and the pane only through this signal.
    connect(&model_.live(), &LiveState::selectedGroupIDChanged, this, &NowView::selectionChangedInModel);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &NowView::retranslate);

    // The signals fire only on later changes, so the page fills itself once from the state present
    // at construction.
    refreshRows();
    refreshVerdict();
    refreshStatus();
    refreshInspector();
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
    // Each keystroke stores the query and rebuilds the rows; clearing the field brings back every
    // group.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.toStdString();
        refreshRows();
    });
    tools->addWidget(search_, 1);
    tools->addStretch(1);
    updated_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    updated_->setObjectName("updatedLabel");
    // Monospaced digits keep the label's width steady as the time changes.
    updated_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    // Redrawn on every sample: it fills its own background (the window's),
    // so the widgets below it are not redrawn with it.
    updated_->setAutoFillBackground(true);
    tools->addWidget(updated_, 0, Qt::AlignVCenter);
    deepScan_ = new QToolButton;
    deepScan_->setObjectName("deepScan");
    deepScan_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    deepScan_->setIcon(SymbolIcons::icon("wand.and.stars", Palette::color(Tint::accent, palette())));
    connect(deepScan_, &QToolButton::clicked, this, [this] { model_.live().deepScan(); });
    tools->addWidget(deepScan_);
    outer->addWidget(toolbar);
    outer->addWidget(new Divider(this));

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName("nowSplitter");
    // A one-pixel handle in the palette's separator colour, written as ARGB hex so its alpha is
    // kept.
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
    column->addWidget(new Divider(this));

    rows_ = new RosterTableModel(this);
    // Row height is the body font's line height plus 12 pixels; a 16-pixel line gives 28-pixel
    // rows.
    table_ = new PageTable(QFontMetrics(Typography::font(TextStyle::body)).height() + 12);
    table_->setObjectName("rosterTable");
    table_->setModel(rows_);
    table_->setItemDelegate(new RosterDelegate(table_));
    // App icons arrive from their own thread after the first paint asks for them.
    AppIcons::repaintOnLoad(table_->viewport());
    table_->setClearsOnEmptyClick(true);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a custom policy the table emits customContextMenuRequested (connected below) instead of
    // showing a menu itself.
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->horizontalHeader()->setMinimumSectionSize(40);
    const std::vector<ColumnSizing> columns = rows_->sizings();
    // The table's minimum width is the sum of the columns' minimums plus 2 pixels; minimums of 40,
    // 120 and 80 give 242.
    ColumnSizing::apply(*table_, columns);
    int minimum = 0;
    for (const ColumnSizing& sizing : columns) minimum += sizing.minimum;
    table_->setMinimumWidth(minimum + 2);
    column->addWidget(table_, 1);
    splitter_->addWidget(main);

    pane_ = new InspectorPane(*splitter_, model_.live().selectedGroupID(), {.collapsible = true});
    outer->addWidget(splitter_, 1);

    // Reading maps the model's id to a row, which is empty when nothing is selected or the group
    // is filtered out. Writing maps a row back to its key, or clears the id when there is no row.
    selection_ = new TableSelection(
        *table_,
        [this] {
            const auto& id = model_.live().selectedGroupID();
            return id ? rows_->rowOf(*id) : std::nullopt;
        },
        [this](std::optional<int> row) { model_.live().setSelectedGroupID(row ? rows_->keyAt(*row) : std::nullopt); });
    connect(table_, &PageTable::rowClicked, this, [this](int row) {
        // keyAt can yield nothing, and then the pane is not told.
        if (const auto id = rows_->keyAt(row)) pane_->rowClicked(*id);
    });
    // A click on empty table space clears the selection in the model itself.
    connect(table_, &PageTable::emptySpaceClicked, this, [this] { model_.live().setSelectedGroupID(std::nullopt); });
    connect(table_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const auto id = rows_->keyAt(index.row())) model_.live().setSelectedGroupID(*id);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &NowView::showContextMenu);
}

// Every visible text is set again from the presenter. The headers and rows are rebuilt, and the
// inspector is handed its own group once more so it redraws in the new language.
void NowView::retranslate() {
    search_->setPlaceholderText(q(NowPresenter::searchPrompt()));
    deepScan_->setText(q(NowPresenter::deepScanText()));
    deepScan_->setToolTip(q(NowPresenter::deepScanHelp()));
    pane_->setPlaceholderText(q(NowPresenter::emptySelectionText()));
    rows_->headersChanged();
    refreshRows();
    refreshStatus();
    if (GroupDetailView* detail = inspector()) detail->setGroup(detail->group());
}

QLabel* NowView::updatedLabel() const { return updated_; }
bool NowView::isInspectorOpen() const { return pane_->isOpen(); }
// Null when the pane holds no detail, or a detail of another type.
GroupDetailView* NowView::inspector() const { return qobject_cast<GroupDetailView*>(pane_->detail()); }
QMessageBox* NowView::quitConfirmation() const { return quitAlert_; }

void NowView::refreshRows() {
    // Without a clock in the services, rows are built as of time 0.
    const double now = services_.now ? services_.now() : 0;
    const auto& groups = model_.live().groups();
    // The row reset runs inside TableSelection::refresh, which is left to keep the table's
    // selection in line with the model across the reset.
    selection_->refresh([&] {
        // Without a search every group is shown: the groups (and every
        // process in them) are read where they are, not copied.
        if (query_.empty()) {
            rows_->setGroups(groups, now, model_.live().appIcons());
        } else {
            rows_->setGroups(NowPresenter::filtered(groups, query_), now, model_.live().appIcons());
        }
    });
}

void NowView::refreshStatus() {
    const auto& at = model_.live().lastSampleAt();
    // The label stays hidden until the first sample; without a timeOfDay service it keeps its old
    // text.
    updated_->setVisible(at.has_value());
    // The time changes on every sample; its width (monospaced digits) seldom does.
    if (at && services_.timeOfDay) updated_->setFittedText(q(NowPresenter::updatedText(services_.timeOfDay(*at))));
}

// The first of the four signals sets the flag and queues one refresh; the rest return early. A
// publish of machine, verdict and process count thus redraws the card once, when the event loop
// runs again.
void NowView::scheduleVerdict() {
    if (verdictPending_) return;
    verdictPending_ = true;
    QMetaObject::invokeMethod(this, &NowView::refreshVerdict, Qt::QueuedConnection);
}

void NowView::refreshVerdict() {
    // Cleared before reading, so a later signal queues a fresh refresh.
    verdictPending_ = false;
    verdict_->setInputs(model_.live().verdict(), model_.live().machine(), model_.live().processCount(),
                        model_.live().swapTrend());
}

void NowView::selectionChangedInModel() {
    // The table shows the model's selection; a selection that is filtered
    // out shows no row, and that is never written back as "none".
    selection_->show();
    refreshInspector();
    // The pane hears of the change only after the inspector has been rebuilt or updated.
    pane_->selectionChanged(model_.live().selectedGroupID());
}

void NowView::refreshInspector() {
    // A copy, or empty when nothing is selected or the selected id is no longer among the groups.
    const std::optional<AppGroup> selected = model_.live().selectedGroup();
    if (!selected) {
        // The group left the list (or nothing is selected): the placeholder,
        // while the selection keeps its id.
        pane_->setDetail(nullptr);
        return;
    }
    // The same group is updated in place, so its open menu, confirmation and sheets stay.
    if (GroupDetailView* shown = inspector(); shown && shown->group().id == selected->id) {
        shown->setGroup(*selected);
        return;
    }
    // Another group: a fresh inspector, dropping the old one's alert and sheets.
    auto* detail = new GroupDetailView(model_, *selected, services_, {});
    // The QPointer lets the slot skip the call once the pane has dropped this inspector.
    QPointer<GroupDetailView> shown(detail);
    // The inspector's "Quit app" asks for the group it shows.
    connect(detail->quitButton(), &QToolButton::clicked, this, [this, shown] {
        // group() is read at click time, so the quit uses the newest copy given by setGroup.
        if (shown) requestQuit(shown->group());
    });
    pane_->setDetail(detail);
}

void NowView::requestQuit(const AppGroup& group) {
    // Kept so quitTarget() reports what the open confirmation is about.
    quitTarget_ = group;
    // A previous confirmation is closed, so only one is open at a time.
    if (quitAlert_) quitAlert_->close();
    const QuitAlert alert = NowPresenter::quitAlert(quitTarget_, services_.canManage, model_.history().collectorPid());
    // The alert keeps its own copy: later samples do not change what it stops.
    const AppGroup target = group;
    // The slot captures the model pointer and canManage rather than the page. The targets are
    // computed again on confirm, with the collector pid as it is then.
    AppModel* model = &model_;
    const ManageCheck canManage = services_.canManage;
    quitAlert_ = ProcessConfirmAlert::openTexts(
        this, alert.title, alert.message.value_or(""), alert.confirmText, alert.cancelText, [model, target, canManage] {
            model->actions().terminateAll(
                NowPresenter::quitTargets(target, canManage, model->history().collectorPid()));
        });
}

QMenu* NowView::makeContextMenu(const QPoint& viewportPos) {
    const QModelIndex index = table_->indexAt(viewportPos);
    // Holds at most one id: the group under the point, if any.
    std::vector<std::string> ids;
    if (index.isValid()) {
        if (const auto id = rows_->keyAt(index.row())) ids.push_back(*id);
    }
    const auto entries =
        NowPresenter::contextMenu(model_.live().groups(), ids, services_.canManage, model_.history().collectorPid());
    // The presenter returns nothing, for example when no row is under the point, and then there is
    // no menu.
    if (!entries) return nullptr;
    auto* menu = new QMenu(this);
    // The menu deletes itself once closed; the caller does not own it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* quit = menu->addAction(q(entries->quitText));
    quit->setObjectName("quitApp");
    quit->setEnabled(entries->quitEnabled);
    // A copy, so "Quit" acts on the group as it was when the menu opened.
    const AppGroup group = entries->group;
    connect(quit, &QAction::triggered, this, [this, group] { requestQuit(group); });
    menu->addSeparator();
    QAction* reveal = menu->addAction(q(entries->revealText));
    reveal->setObjectName("showInFinder");
    // Disabled when the group has no path to reveal; the slot still checks both the path and the
    // desktop service.
    reveal->setEnabled(entries->revealPath.has_value());
    const auto path = entries->revealPath;
    const auto desktop = services_.desktop;
    connect(reveal, &QAction::triggered, this, [path, desktop] {
        if (path && desktop) desktop->revealFile(*path);
    });
    return menu;
}

void NowView::showContextMenu(const QPoint& pos) {
    // The signal's point is in viewport coordinates, so it is mapped from the viewport to global
    // coordinates.
    if (QMenu* menu = makeContextMenu(pos)) menu->popup(table_->viewport()->mapToGlobal(pos));
}

}  // namespace quarn
