/*
 * A side pane that appends itself to a splitter and shows or hides by the open state kept in
 * state_. Each public call forwards to state_, whose result says whether openness changed. apply
 * then matches visibility, sizes the pane when it is open, and signals a change. The content is a
 * stack holding a placeholder label and at most one detail widget.
 */
#include "app/ui/components/InspectorPane.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ui/components/Palette.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {

InspectorPane::InspectorPane(QSplitter& splitter, std::optional<std::string> selection, Options options)
    : QWidget(&splitter), splitter_(splitter), options_(options), state_(std::move(selection)) {
    setObjectName(QStringLiteral("inspectorPane"));
    setMinimumWidth(options_.widths.minimum);
    setMaximumWidth(options_.widths.maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options_.closeButton) {
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(8, 6, 8, 0);
        bar->addStretch(1);
        close_ = new QToolButton(this);
        close_->setObjectName(QStringLiteral("closeInspector"));
        close_->setAutoRaise(true);
        bar->addWidget(close_);
        layout->addLayout(bar);
        close_->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), Palette::color(Tint::secondary, palette())));
        connect(close_, &QToolButton::clicked, this, &InspectorPane::close);
    }
    stack_ = new QStackedWidget(this);
    placeholder_ = new TintedLabel(QString(), TextStyle::body, Tint::secondary, stack_);
    placeholder_->setObjectName(QStringLiteral("inspectorPlaceholder"));
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    stack_->addWidget(placeholder_);
    layout->addWidget(stack_, 1);

    splitter_.addWidget(this);
    const int index = splitter_.indexOf(this);
    // On a resize the widget at index 0 takes the extra width while the pane keeps its own. That
    // first widget can never be collapsed.
    splitter_.setStretchFactor(0, 1);
    splitter_.setStretchFactor(index, 0);
    splitter_.setCollapsible(0, false);
    splitter_.setCollapsible(index, options_.collapsible);
    if (options_.collapsible) {
        connect(&splitter_, &QSplitter::splitterMoved, this, [this, index] {
            // Dragged shut: the pane closes as if the user had closed it.
            if (isOpen() && splitter_.sizes().value(index) == 0) apply(state_.paneClosed());
        });
    }
    // The pane starts hidden; from here on only apply sets its visibility.
    setVisible(false);
}

void InspectorPane::selectionChanged(const std::optional<std::string>& id) { apply(state_.selectionChanged(id)); }
void InspectorPane::rowClicked(const std::string& id) { apply(state_.rowClicked(id)); }
void InspectorPane::open() { apply(state_.open()); }
void InspectorPane::close() { apply(state_.paneClosed()); }

// Visibility is matched on every call, but openChanged fires only when state_ reports a change.
void InspectorPane::apply(bool changed) {
    setVisible(isOpen());
    if (isOpen()) size();
    if (changed) emit openChanged(isOpen());
}

void InspectorPane::size() {
    // The ideal width the first time the pane opens, and whenever it comes
    // back narrower than its minimum; otherwise the width the user left it at.
    const int index = splitter_.indexOf(this);
    QList<int> sizes = splitter_.sizes();
    // There must be a widget before the pane to trade width with, and sizes must cover the pane.
    if (index < 1 || sizes.size() <= index) return;
    if (sized_ && sizes[index] >= options_.widths.minimum) return;
    const Widths& widths = options_.widths;
    const int total = sizes[index - 1] + sizes[index];
    // With ideal 320 and minimum 240, a total of 900 gives min(320, max(240, 450)) = 320 for the
    // pane and 580 for its neighbour. A total of 400 gives 240 and 160. A total of 0 gives the
    // ideal width.
    const int pane = total > 0 ? std::min(widths.ideal, std::max(widths.minimum, total / 2)) : widths.ideal;
    sizes[index - 1] = std::max(0, total - pane);
    sizes[index] = pane;
    splitter_.setSizes(sizes);
    // When the total was 0, sized_ stays false so that showEvent sizes the pane again once it has
    // width.
    sized_ = total > 0;
}

void InspectorPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opened before the page had a width: sized once it has one.
    if (isOpen() && !sized_) size();
}


void InspectorPane::setPlaceholderText(const QString& text) { placeholder_->setText(text); }

void InspectorPane::setDetail(QWidget* detail) {
    // Passing the current detail again changes nothing.
    if (detail == detail_) return;
    if (detail_) {
        stack_->removeWidget(detail_);
        // The previous detail is removed from the stack and deleted on a later pass of the event
        // loop. A new detail is reparented into the stack.
        detail_->deleteLater();
    }
    detail_ = detail;
    if (detail_ == nullptr) {
        // Passing nullptr falls back to the placeholder text.
        stack_->setCurrentWidget(placeholder_);
        return;
    }
    stack_->addWidget(detail_);
    stack_->setCurrentWidget(detail_);
}

}  // namespace quarn
