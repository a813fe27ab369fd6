/*
 * Shows the collector's status as a dot, a title and an optional last-write line. reevaluate
 * passes the model's agent status and the injected clock's time to AgentFooterPresenter, stores
 * the result in content_ and copies it into the widgets. It runs on each agentStatusChanged, on
 * each ageTimer_ tick and once in the constructor, so the footer is filled before its first paint.
 */
#include "app/ui/shell/AgentFooterView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/StatusDot.h"
#include "app/ui/components/TintedLabel.h"

namespace quarn {

AgentFooterView::AgentFooterView(AppModel& model, Now now, QWidget* parent)
    : QWidget(parent), model_(model), now_(std::move(now)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(6);
    dot_ = new StatusDot(7, this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    title_ = new TintedLabel(QString(), TextStyle::caption, Tint::primary, this);
    lastWrite_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, this);
    lines->addWidget(title_);
    lines->addWidget(lastWrite_);
    row->addLayout(lines);
    row->addStretch(1);

    connect(&model_.history(), &HistoryState::agentStatusChanged, this, &AgentFooterView::reevaluate);
    // The tick interval comes from the presenter, which also decides when a status counts as too
    // old.
    ageTimer_.setInterval(AgentFooterPresenter::reevaluateIntervalMs);
    connect(&ageTimer_, &QTimer::timeout, this, &AgentFooterView::reevaluate);
    ageTimer_.start();
    reevaluate();
}

void AgentFooterView::reevaluate() {
    content_ = AgentFooterPresenter::present(model_.history().agentStatus(), now_());
    dot_->setTint(content_.dot);
    title_->setText(q(content_.title));
    lastWrite_->setText(q(content_.lastWrite.value_or("")));
    // When the presenter gives no last write, the line is hidden, not just blanked, so it takes no
    // space under the title.
    lastWrite_->setVisible(content_.lastWrite.has_value());
}

}  // namespace quarn
