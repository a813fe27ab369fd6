/*
 * Shows one app group: a header with name, kind badge, quit button, four chips, a fact and the
 * bundle path, then evidence lines and a scrolling list of the group's processes. build makes the
 * widgets once; render fills them from GroupDetailPresenter::texts, and setGroup stores a new
 * group and renders again. A right-click on a row asks the services for a service restart answer,
 * then builds that row's menu. A chosen action opens a confirmation, a note sheet or a detail
 * sheet, each replacing any open one of its kind.
 */
#include "app/ui/pages/now/GroupDetailView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/EvidenceList.h"
#include "app/ui/components/KindBadge.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/now/ProcessListModel.h"
#include "app/ui/pages/now/ProcessRowDelegate.h"
#include "app/ui/pages/process/FlowLayout.h"
#include "app/ui/pages/process/NoteSheet.h"
#include "app/ui/pages/process/ProcessConfirmAlert.h"
#include "app/ui/pages/process/ProcessDetailView.h"
#include "app/ui/pages/process/ProcessMenuBuilder.h"

namespace quarn {

GroupDetailView::GroupDetailView(AppModel& model, const AppGroup& group, ProcessViewServices services,
                                 std::function<void()> onQuitAll, QWidget* parent)
    : QWidget(parent), model_(model), group_(group), services_(std::move(services)),
      onQuitAll_(std::move(onQuitAll)) {
    setObjectName("groupDetail");
    build();
    // build must run first, since render writes into the widgets it makes.
    render();
}

QMessageBox* GroupDetailView::confirmation() const { return confirm_; }
QMenu* GroupDetailView::rowMenu() const { return rowMenu_; }
NoteSheet* GroupDetailView::noteSheet() const { return noteSheet_; }
ProcessDetailView* GroupDetailView::detailSheet() const { return detailSheet_; }

void GroupDetailView::build() {
    // The header and the heading keep their height; the process list takes
    // the rest of the pane and scrolls on its own, so a group of thousands
    // of processes is one view that draws only the rows in sight.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(14);

    // Header: title row, chips, fact, bundle path, 8 apart.
    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    name_ = new TintedLabel(QString(), TextStyle::title2, Tint::primary);
    name_->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    name_->setWordWrap(true);
    name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Made with the group's kind; render later updates it through setKind.
    badge_ = new KindBadge(group_.kind);
    quit_ = new QToolButton;
    quit_->setObjectName("quitApp");
    quit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    quit_->setFont(Typography::font(TextStyle::caption));
    quit_->setIcon(SymbolIcons::icon("xmark.circle", Palette::color(Tint::secondary, palette())));
    // Quitting the whole group is left to the owner's callback; without one the button does
    // nothing.
    connect(quit_, &QToolButton::clicked, this, [this] {
        if (onQuitAll_) onQuitAll_();
    });
    titleRow->addWidget(name_, 1);
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    titleRow->addWidget(quit_, 0, Qt::AlignVCenter);
    header->addLayout(titleRow);

    // Chips wrap onto a second line when the pane is narrow.
    auto* chips = new FlowLayout(6);
    // render fills as many chips as both this list and the presenter's chips have.
    for (int i = 0; i < 4; ++i) {
        chips_.push_back(new MetricChip);
        chips->addWidget(chips_.back());
    }
    header->addLayout(chips);

    fact_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    fact_->setObjectName("fact");
    fact_->setWordWrap(true);
    header->addWidget(fact_);
    path_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary);
    path_->setObjectName("bundlePath");
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Caps the path at two lines of text plus 2 pixels.
    path_->setMaximumHeight(path_->fontMetrics().lineSpacing() * 2 + 2);
    header->addWidget(path_);
    column->addLayout(header);

    evidence_ = new EvidenceList;
    column->addWidget(evidence_);

    column->addWidget(new Divider);

    heading_ = new TintedLabel(QString(), TextStyle::subheadline, Tint::primary);
    heading_->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    column->addWidget(heading_);

    rows_ = new ProcessListModel(this);
    list_ = new QListView;
    list_->setObjectName("processList");
    list_->setModel(rows_);
    list_->setItemDelegate(new ProcessRowDelegate(list_));
    // Uniform sizes let the view lay out rows without measuring each one.
    list_->setUniformItemSizes(true);
    list_->setSpacing(1);  // 2 points between rows
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->viewport()->setAutoFillBackground(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list is never shorter than three rows.
    list_->setMinimumHeight(ProcessRowDelegate::rowHeight() * 3);
    // A click outside any row opens no menu; the point is mapped to screen coordinates for the
    // popup.
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (!index.isValid()) return;
        openRowMenu(index.row(), list_->viewport()->mapToGlobal(pos));
    });
    column->addWidget(list_, 1);
}

void GroupDetailView::setGroup(const AppGroup& group) {
    group_ = group;
    render();
}

void GroupDetailView::render() {
    // Without a clock the presenter is given 0 as the time.
    const double now = services_.now ? services_.now() : 0;
    const GroupInspectorTexts texts =
        GroupDetailPresenter::texts(group_, now, services_.canManage, model_.history().collectorPid());
    name_->setText(q(texts.name));
    badge_->setKind(texts.kind);
    quit_->setVisible(texts.showQuitButton);
    quit_->setText(q(texts.quitText));
    quit_->setToolTip(q(texts.quitHelp));
    // Fills only as many chips as both lists have.
    for (std::size_t i = 0; i < chips_.size() && i < texts.chips.size(); ++i) chips_[i]->setContent(texts.chips[i]);
    fact_->setVisible(texts.fact.has_value());
    // A hidden label still gets text, the empty string when there is none, so no stale text stays
    // behind.
    fact_->setText(q(texts.fact.value_or("")));
    path_->setVisible(texts.bundlePath.has_value());
    path_->setText(q(texts.bundlePath.value_or("")));
    evidence_->setVisible(!texts.evidence.empty());
    evidence_->setLines(texts.evidence);
    heading_->setText(q(texts.processesHeading));
    // The processes and their row texts come from the same render, so they stay in step.
    rows_->setProcesses(group_.processes, texts.rows);
}

void GroupDetailView::openRowMenu(int row, const QPoint& globalPos) {
    // Rows outside the list are ignored.
    if (row < 0 || row >= rows_->rowCount()) return;
    // The menu acts on the process as it was when it opened, even if a
    // sample changes the list meanwhile; it belongs to the window so a
    // rebuilt pane does not close it.
    const EnrichedProcess snapshot = rows_->processAt(row);
    QPointer<GroupDetailView> self(this);
    // The menu is built only when the answer arrives; inspectorRow is told whether a service came
    // back.
    services_.latestRestartedService(
        snapshot, this, menuRequests_, [self, snapshot, globalPos](ServiceRestart answer) {
            // Any open row menu is closed before the new one replaces it.
            if (self->rowMenu_) self->rowMenu_->close();
            // The restart's alert says what the menu's answer says.
            self->rowMenu_ = ProcessMenuBuilder::make(ProcessMenu::inspectorRow(snapshot, answer.service.has_value()),
                                                      [self, snapshot, answer](ProcessAction action) {
                                                          // The action runs only while the view still exists.
                                                          if (self) self->act(action, snapshot, answer);
                                                      },
                                                      self->window());
            if (self->rowMenu_) self->rowMenu_->popup(globalPos);
        });
}

// Stop and restart both reuse confirm_ through ProcessConfirmAlert::reopen; restart passes the
// service answer, stop an empty one. Note and details close any open sheet of their kind and open
// a new one parented to the view.
void GroupDetailView::act(ProcessAction action, const EnrichedProcess& process, const ServiceRestart& answer) {
    switch (action) {
        case ProcessAction::stop:
            ProcessConfirmAlert::reopen(confirm_, this, model_, process, false, {});
            return;
        case ProcessAction::restart:
            ProcessConfirmAlert::reopen(confirm_, this, model_, process, true, answer);
            return;
        case ProcessAction::note:
            if (noteSheet_) noteSheet_->close();
            noteSheet_ = new NoteSheet(model_, process, this);
            noteSheet_->open();
            return;
        case ProcessAction::details:
            if (detailSheet_) detailSheet_->close();
            detailSheet_ = new ProcessDetailView(model_, process, services_, this);
            detailSheet_->open();
            return;
        case ProcessAction::pause:
        case ProcessAction::resume:
        case ProcessAction::reveal:
        case ProcessAction::copyPID:
            return;  // not offered in this list
    }
}

}  // namespace quarn
