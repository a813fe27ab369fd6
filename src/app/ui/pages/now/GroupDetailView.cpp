#include "app/ui/pages/now/GroupDetailView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_map>

#include "app/model/AppModel.h"
#include "app/ui/components/EvidenceList.h"
#include "app/ui/components/KindBadge.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/now/ProcessRow.h"
#include "app/ui/pages/process/FlowLayout.h"
#include "app/ui/pages/process/NoteSheet.h"
#include "app/ui/pages/process/ProcessConfirmAlert.h"
#include "app/ui/pages/process/ProcessDetailView.h"

namespace quarn {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

GroupDetailView::GroupDetailView(AppModel& model, const AppGroup& group, ProcessViewServices services,
                                 std::function<void()> onQuitAll, QWidget* parent)
    : QWidget(parent), model_(model), group_(group), services_(std::move(services)),
      onQuitAll_(std::move(onQuitAll)) {
    setObjectName("groupDetail");
    build();
    render();
}

QMessageBox* GroupDetailView::confirmation() const { return confirm_; }
NoteSheet* GroupDetailView::noteSheet() const { return noteSheet_; }
ProcessDetailView* GroupDetailView::detailSheet() const { return detailSheet_; }

void GroupDetailView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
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
    badge_ = new KindBadge(group_.kind);
    quit_ = new QToolButton;
    quit_->setObjectName("quitApp");
    quit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    quit_->setFont(Typography::font(TextStyle::caption));
    quit_->setIcon(SymbolIcons::icon("xmark.circle", Palette::color(Tint::secondary, palette())));
    connect(quit_, &QToolButton::clicked, this, [this] {
        if (onQuitAll_) onQuitAll_();
    });
    titleRow->addWidget(name_, 1);
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    titleRow->addWidget(quit_, 0, Qt::AlignVCenter);
    header->addLayout(titleRow);

    // Chips wrap onto a second line when the pane is narrow.
    auto* chips = new FlowLayout(6);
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
    path_->setMaximumHeight(path_->fontMetrics().lineSpacing() * 2 + 2);
    header->addWidget(path_);
    column->addLayout(header);

    evidence_ = new EvidenceList;
    column->addWidget(evidence_);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QString("color: %1;").arg(Palette::separator(palette()).name(QColor::HexArgb)));
    column->addWidget(divider);

    heading_ = new TintedLabel(QString(), TextStyle::subheadline, Tint::primary);
    heading_->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    column->addWidget(heading_);

    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(2);
    column->addLayout(rowsLayout_);
    column->addStretch(1);
    scroll_->setWidget(content);
}

void GroupDetailView::setGroup(const AppGroup& group) {
    group_ = group;
    render();
}

void GroupDetailView::render() {
    const double now = services_.now ? services_.now() : 0;
    const GroupInspectorTexts texts = GroupInspectorPresenter::texts(group_, now, services_.canManage);
    name_->setText(q(texts.name));
    badge_->setKind(texts.kind);
    quit_->setVisible(texts.showQuitButton);
    quit_->setText(q(texts.quitText));
    quit_->setToolTip(q(texts.quitHelp));
    for (std::size_t i = 0; i < chips_.size() && i < texts.chips.size(); ++i) chips_[i]->setContent(texts.chips[i]);
    fact_->setVisible(texts.fact.has_value());
    fact_->setText(q(texts.fact.value_or("")));
    path_->setVisible(texts.bundlePath.has_value());
    path_->setText(q(texts.bundlePath.value_or("")));
    evidence_->setVisible(!texts.evidence.empty());
    evidence_->setLines(texts.evidence);
    heading_->setText(q(texts.processesHeading));
    syncRows(now);
}

void GroupDetailView::syncRows(double now) {
    // Rows are keyed by process: a row that stays is updated in place, so
    // hover state and the scroll position survive a sample.
    std::unordered_map<ProcKey, ProcessRow*> existing;
    for (ProcessRow* row : rows_) existing.emplace(row->process().sample.key, row);
    std::vector<ProcessRow*> ordered;
    ordered.reserve(group_.processes.size());
    QPointer<GroupDetailView> self(this);
    for (const auto& process : group_.processes) {
        const auto found = existing.find(process.sample.key);
        if (found != existing.end()) {
            found->second->setProcess(process, now);
            ordered.push_back(found->second);
            existing.erase(found);
            continue;
        }
        ordered.push_back(new ProcessRow(process, now, [self](ProcessAction action, const EnrichedProcess& target) {
            if (self) self->act(action, target);
        }));
    }
    for (auto& [key, row] : existing) row->deleteLater();
    if (ordered == rows_) return;
    for (ProcessRow* row : ordered) rowsLayout_->removeWidget(row);
    for (auto& [key, row] : existing) rowsLayout_->removeWidget(row);
    for (ProcessRow* row : ordered) rowsLayout_->addWidget(row);
    rows_ = std::move(ordered);
}

void GroupDetailView::act(ProcessAction action, const EnrichedProcess& process) {
    switch (action) {
        case ProcessAction::stop:
        case ProcessAction::restart: {
            if (confirm_) confirm_->close();
            AppModel* model = &model_;
            confirm_ = ProcessConfirmAlert::open(this, process, action == ProcessAction::restart,
                                                 [model](const EnrichedProcess& target, bool restart) {
                                                     model->terminate(target, restart);
                                                 });
            return;
        }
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
