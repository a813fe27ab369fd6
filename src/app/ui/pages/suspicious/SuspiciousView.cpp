/*
 * Builds the suspicious-process page and keeps its cards in step with the model's findings. The
 * constructor lays out a header, a divider and a stack that shows either the scrolling card column
 * or the empty hint. refresh then matches cards to LiveState's findings by id each time the
 * findings or the process map change. Card actions go through lambdas that hold a QPointer to the
 * page, so a card callback that fires after the page is gone does nothing. Both kinds of stop
 * request put their confirmation box in confirm_, and a batch request closes any open box first.
 */
#include "app/ui/pages/suspicious/SuspiciousView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <unordered_map>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"
#include "app/model/ModelActions.h"
#include "app/model/SettingsState.h"
#include "app/present/suspicious/SuspicionCardPresenter.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/process/ProcessConfirmAlert.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "app/ui/pages/suspicious/SuspicionCard.h"

namespace quarn {

namespace {

// The manageability check and the model's own user-service lookups.
ProcessViewServices serviceLookups(AppModel& model, ManageCheck canManage) {
    // Only canManage, inUserService and askManager are filled in; every other member of
    // ProcessViewServices keeps its default value.
    ProcessViewServices services;
    services.canManage = std::move(canManage);
    services.inUserService = ProcessViewServices::userServiceCheck(model);
    services.askManager = ProcessViewServices::managerCheck(model);
    return services;
}

}  // namespace

SuspiciousView::SuspiciousView(AppModel& model, QWidget* parent)
    : SuspiciousView(model, ProcessViewServices::system(model), parent) {}

// A caller-supplied manageability check is paired with the model's own user-service and manager
// lookups through serviceLookups.
SuspiciousView::SuspiciousView(AppModel& model, ManageCheck canManage, QWidget* parent)
    : SuspiciousView(model, serviceLookups(model, std::move(canManage)), parent) {}

// canManage_ copies services_.canManage after the move. This works because services_ is declared,
// and so initialized, before canManage_.
SuspiciousView::SuspiciousView(AppModel& model, ProcessViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)), canManage_(services_.canManage) {
    // build must come first, because retranslate writes to rules_, rescan_ and emptyHolder_, and
    // refresh uses column_ and stack_.
    build();
    retranslate();
    refresh();
    connect(&model_.live(), &LiveState::suspiciousChanged, this, &SuspiciousView::refresh);
    // The process map feeds the rows of every card, so a map change refreshes the cards even when
    // the findings are unchanged.
    connect(&model_.live(), &LiveState::processesByPidChanged, this, &SuspiciousView::refresh);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &SuspiciousView::retranslate);
}

void SuspiciousView::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(10);
    rules_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    rules_->setWordWrap(true);
    row->addWidget(rules_, 1);
    rescan_ = new QPushButton;
    rescan_->setObjectName("suspiciousRescan");
    rescan_->setIcon(SymbolIcons::icon("arrow.triangle.2.circlepath", Palette::color(Tint::primary, palette())));
    // The page redraws only when the model later emits suspiciousChanged or processesByPidChanged.
    connect(rescan_, &QPushButton::clicked, this, [this] { model_.live().deepScan(); });
    row->addWidget(rescan_);
    outer->addWidget(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // HexArgb keeps the alpha of the palette's separator colour in the style sheet.
    divider->setStyleSheet(QString("color: %1").arg(Palette::separator(palette()).name(QColor::HexArgb)));
    outer->addWidget(divider);

    stack_ = new QStackedWidget;
    scroll_ = new QScrollArea;
    scroll_->setObjectName("suspiciousCards");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With the bar always on, the viewport width stays the same when the cards grow taller than
    // the view.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(10);
    // The stretch keeps the cards at the top. refresh inserts cards at indices 0 to n-1, so the
    // stretch always stays last.
    column_->addStretch(1);
    scroll_->setWidget(content);
    stack_->addWidget(scroll_);
    // The holder stays in the stack for good, so retranslate can swap hints inside it without
    // touching the stack.
    emptyHolder_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyHolder_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(emptyHolder_);
    outer->addWidget(stack_, 1);
}

void SuspiciousView::retranslate() {
    rules_->setText(q(SuspicionCardPresenter::rulesCaption()));
    rescan_->setText(q(SuspicionCardPresenter::rescanText()));
    // The hint shows its texts as given, so a language change builds a new one.
    if (empty_ != nullptr) empty_->deleteLater();
    empty_ = new EmptyHint(q(SuspicionCardPresenter::emptyIcon()), q(SuspicionCardPresenter::emptyTitle()),
                           q(SuspicionCardPresenter::emptyMessage()));
    // The new hint goes into the holder's layout, which takes the place of the one queued for
    // deletion above.
    emptyHolder_->layout()->addWidget(empty_);
}

QMessageBox* SuspiciousView::confirmation() const { return confirm_; }

bool SuspiciousView::isShowingEmptyState() const { return stack_->currentWidget() == emptyHolder_; }

void SuspiciousView::refresh() {
    const auto& findings = model_.live().suspicious();
    const auto& byPid = model_.live().processesByPid();

    // Cards are kept by finding id; new ones are made, gone ones dropped,
    // and the column is re-laid only when the order changed.
    std::unordered_map<std::string, SuspicionCard*> existing;
    // Cards still unmatched at the end of the loop are the findings that disappeared.
    for (SuspicionCard* card : cards_) existing.emplace(card->item().id, card);
    std::vector<SuspicionCard*> ordered;
    ordered.reserve(findings.size());
    // Each lambda captures this guard rather than the raw pointer, so a card callback that runs
    // after the page is destroyed is ignored.
    QPointer<SuspiciousView> self(this);
    for (const auto& finding : findings) {
        SuspicionCard* card = nullptr;
        if (const auto found = existing.find(finding.id); found != existing.end()) {
            card = found->second;
            // Erasing the match means a reused card is not deleted below, and a second finding
            // with the same id gets a new card.
            existing.erase(found);
        } else {
            SuspicionCard::Actions actions;
            actions.onTerminate = [self](const EnrichedProcess& p) {
                if (self) self->requestTerminate(p, false);
            };
            actions.onRestart = [self](const EnrichedProcess& p, const ServiceRestart& answer) {
                if (self) self->requestTerminate(p, true, answer);
            };
            actions.onBatch = [self](const std::vector<EnrichedProcess>& list, const std::string& verb) {
                if (self) self->requestBatch(list, verb);
            };
            actions.restartedService = [self](const EnrichedProcess& p, QObject* receiver, LatestRequest& requests,
                                              ServiceAnswer answer) {
                if (self) self->services_.latestRestartedService(p, receiver, requests, std::move(answer));
            };
            // The card has no parent yet. Because it is new, ordered differs from cards_, so the
            // insertion below puts it into the column.
            card = new SuspicionCard(canManage_, std::move(actions));
        }
        // Every card gets setItem, reused ones too, so each takes the new process map and the
        // current collector pid, which its batch button never offers.
        card->setItem(finding, byPid, model_.history().collectorPid());
        ordered.push_back(card);
    }
    for (auto& [id, card] : existing) {
        column_->removeWidget(card);
        // deleteLater rather than delete, because the card may still be delivering an event.
        card->deleteLater();
    }
    // The vectors are compared as pointers. For example, cards [A,B] and findings [B,A] differ, so
    // both cards are removed and B is inserted at 0 and A at 1. When the order is the same, no
    // layout work happens and the scroll position is left alone.
    if (ordered != cards_) {
        for (SuspicionCard* card : ordered) column_->removeWidget(card);
        for (std::size_t i = 0; i < ordered.size(); ++i) column_->insertWidget(static_cast<int>(i), ordered[i]);
        cards_ = std::move(ordered);
    }
    // With no findings, the page shows the empty hint instead of the scroll area.
    stack_->setCurrentWidget(cards_.empty() ? emptyHolder_ : static_cast<QWidget*>(scroll_));
}

void SuspiciousView::requestTerminate(const EnrichedProcess& process, bool restart, const ServiceRestart& answer) {
    // The service answer is passed only for a restart; a plain stop always sends an empty
    // ServiceRestart.
    ProcessConfirmAlert::reopen(confirm_, this, model_, process, restart, restart ? answer : ServiceRestart{});
}

void SuspiciousView::requestBatch(const std::vector<EnrichedProcess>& processes, const std::string& verb) {
    // Only one confirmation is open at a time; a new batch request closes the earlier box.
    if (confirm_) confirm_->close();
    // The confirm lambda reads self->batch_ when the button is pressed, so the list stored here is
    // the one that gets stopped, and pendingBatch reports it.
    batch_ = processes;
    const BatchConfirmation alert = BatchConfirmation::make(processes, verb);
    QPointer<SuspiciousView> self(this);
    confirm_ = ProcessConfirmAlert::openTexts(this, alert.title, alert.fullMessage, alert.confirmText,
                                              alert.cancelText, [self] {
                                                  // The list as it is at the press.
                                                  if (self) self->model_.actions().terminateAll(self->batch_);
                                              });
}

}  // namespace quarn
