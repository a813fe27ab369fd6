/*
 * Runs the process tree page: a header with title, subtitle, search field and process count, a
 * divider, and a tree view over a ProcessTreeModel whose rows a HierarchyDelegate draws. The live
 * state drives it: each change of processes by PID reloads the rows, while a change of process
 * count or of language rewrites the header texts. The search text decides whether the rows come
 * from the live groups or from a filtered tree. A right click goes through openContextMenu, which
 * may wait for the service's manager before makeContextMenu builds the menu, and each chosen entry
 * ends in act.
 */
#include "app/ui/pages/hierarchy/HierarchyView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/model/ActionRules.h"
#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/ModelActions.h"
#include "app/model/SettingsState.h"
#include "app/present/hierarchy/HierarchyPresenter.h"
#include "app/present/hierarchy/ProcessTree.h"
#include "app/present/process/ProcessMenu.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/AppIcons.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/hierarchy/HierarchyDelegate.h"
#include "app/ui/pages/hierarchy/ProcessTreeModel.h"
#include "app/ui/pages/process/ProcessDetailView.h"
#include "app/ui/pages/process/ProcessMenuBuilder.h"

namespace quarn {

// Delegates to the full constructor with the system's services for this model.
HierarchyView::HierarchyView(AppModel& model, QWidget* parent)
    : HierarchyView(model, ProcessViewServices::system(model), parent) {}

HierarchyView::HierarchyView(AppModel& model, ProcessViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    // Must come first: retranslate and refresh write into the widgets and the model that build
    // creates, and these are still null before it.
    build();
    retranslate();
    refresh();
    connect(&model_.live(), &LiveState::processesByPidChanged, this, &HierarchyView::refresh);
    // The count label shows processCount, so a new count reruns retranslate, which rewrites all
    // four header texts, not just the count.
    connect(&model_.live(), &LiveState::processCountChanged, this, &HierarchyView::retranslate);
    connect(&model_.settings(), &SettingsState::languageChanged, this, [this] {
        retranslate();
        rows_->retranslate();  // the kind labels of the rows
    });
}

void HierarchyView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 11, 16, 11);
    row->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new TintedLabel(QString(), TextStyle::headline, Tint::primary);
    subtitle_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    row->addLayout(titles);
    row->addStretch(1);
    search_ = new QLineEdit;
    search_->setObjectName("hierarchySearch");
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(200);
    search_->setMaximumWidth(280);
    search_->addAction(SymbolIcons::icon("magnifyingglass", Palette::color(Tint::secondary, palette())),
                       QLineEdit::LeadingPosition);
    // Each keystroke stores the raw text and reloads the rows; clearing the field sends refresh
    // back to the live path.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text.toStdString();
        refresh();
    });
    row->addWidget(search_);
    count_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    count_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    row->addWidget(count_);
    outer->addWidget(header);

    outer->addWidget(new Divider);

    // The model is owned by this view and the delegate by the tree, so both go with the page.
    rows_ = new ProcessTreeModel(this);
    tree_ = new QTreeView;
    tree_->setObjectName("hierarchyTree");
    tree_->setModel(rows_);
    tree_->setItemDelegate(new HierarchyDelegate(tree_));
    // App icons arrive from their own thread after the first paint asks for them.
    AppIcons::repaintOnLoad(tree_->viewport());
    tree_->setHeaderHidden(true);
    // Lets the view take every row's height from one row instead of asking for each.
    tree_->setUniformRowHeights(true);
    tree_->setAlternatingRowColors(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setIndentation(18);
    tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With this policy the tree emits customContextMenuRequested with the click point in viewport
    // coordinates, which is what openContextMenu expects.
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QWidget::customContextMenuRequested, this, &HierarchyView::openContextMenu);
    outer->addWidget(tree_, 1);
}

void HierarchyView::retranslate() {
    title_->setText(q(HierarchyPresenter::title()));
    subtitle_->setText(q(HierarchyPresenter::subtitle()));
    count_->setText(q(HierarchyPresenter::countText(model_.live().processCount())));
    search_->setPlaceholderText(q(HierarchyPresenter::searchPrompt()));
}

void HierarchyView::refresh() {
    // The whole tree follows each sample from what changed in it; a search
    // keeps only part of it, built afresh and merged in.
    const LiveState& live = model_.live();
    // Any non-empty text filters, including one made only of spaces.
    if (query_.empty()) {
        rows_->setProcesses(live.groups(), live.appIcons());
        return;
    }
    // setRoots takes the model out of live mode, so the first sample after the search is cleared
    // rebuilds the lists whole.
    rows_->setRoots(ProcessTree::filtered(ProcessTree::roots(live.processesByPid()), query_), live.appIcons());
}

ProcessDetailView* HierarchyView::detailSheet() const { return detailSheet_; }

QMenu* HierarchyView::contextMenu() const { return menu_; }

void HierarchyView::openContextMenu(const QPoint& viewportPos) {
    // A click below the last row gives an invalid index, for which processAt returns nothing.
    const auto process = rows_->processAt(tree_->indexAt(viewportPos));
    if (!process) return;
    // A copy, because the menu may open later, after the rows have moved on to another sample.
    const EnrichedProcess target = *process;
    const QPoint globalPos = tree_->viewport()->mapToGlobal(viewportPos);
    // An answer that arrives after the view is gone finds self null and does nothing.
    QPointer<HierarchyView> self(this);
    // The tree asks nothing before it acts: its entry names the service
    // only where the manager confirmed it, and otherwise says the restart
    // only stops the process, which is what it then does.
    const auto show = [self, target, globalPos](ServiceRestart answer) {
        if (!self) return;
        // Any earlier menu is closed before the new one takes its place in menu_.
        if (self->menu_) self->menu_->close();
        self->menu_ = self->makeContextMenu(target, answer.service);
        if (self->menu_) self->menu_->popup(globalPos);
    };
    // Only a process the menu may restart needs the manager's answer.
    if (!services_.canManage || !services_.canManage(target.sample)) {
        menuRequests_.cancel();
        return show({});
    }
    // The answer may come later, through show, so every use of the view inside show goes through
    // self.
    services_.latestRestartedService(target, this, menuRequests_, show);
}

QMenu* HierarchyView::makeContextMenu(const EnrichedProcess& process, const std::optional<std::string>& service) {
    // With no canManage function the menu treats the process as not manageable.
    const bool manageable = services_.canManage && services_.canManage(process.sample);
    QPointer<HierarchyView> self(this);
    return ProcessMenuBuilder::make(ProcessMenu::treeRow(process, manageable, service),
                                    [self, process, service](ProcessAction action) {
                                        if (self) self->act(action, process, service);
                                    },
                                    this);
}

void HierarchyView::act(ProcessAction action, const EnrichedProcess& process,
                        const std::optional<std::string>& service) {
    switch (action) {
        case ProcessAction::details:
            // Only one detail sheet is kept: an open one is closed before the next is made;
            // detailSheet_ reads null once a sheet has been deleted.
            if (detailSheet_) detailSheet_->close();
            detailSheet_ = new ProcessDetailView(model_, process, services_, this);
            detailSheet_->open();
            return;
        case ProcessAction::pause: model_.actions().setPaused(process, true); return;
        case ProcessAction::resume: model_.actions().setPaused(process, false); return;
        case ProcessAction::restart:
            // A restart that nothing would follow with a start is a stop,
            // as its entry says.
            model_.actions().terminate(process, action_rules::restartsAgain(process, service.has_value()));
            return;
        case ProcessAction::stop: model_.actions().terminate(process, false); return;
        case ProcessAction::reveal:
            // Without a path or a desktop service the entry does nothing.
            if (process.sample.path && services_.desktop) services_.desktop->revealFile(*process.sample.path);
            return;
        case ProcessAction::copyPID:
            // The PID goes to the clipboard service as decimal text.
            if (services_.desktop) services_.desktop->copyText(std::to_string(process.pid()));
            return;
        case ProcessAction::note: return;  // not offered in the tree
    }
}

}  // namespace quarn
