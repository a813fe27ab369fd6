/*
 * Builds a fixed-width help column from the presenter's explainer content. It stacks the title and
 * intro, a divider, a bold heading with its rules in a tighter nested layout, a second divider and
 * the conclusion. Every text wraps, so the fixed width decides the column's height.
 */
#include "app/ui/components/Divider.h"
#include "app/ui/components/MemoryExplainer.h"

#include <QVBoxLayout>

#include "app/present/common/VerdictCardPresenter.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"

namespace quarn {
namespace {

// Word wrap lets a long text grow downward within the fixed width instead of widening the widget.
TintedLabel* wrapped(const std::string& text, TextStyle style, Tint tint, QWidget* parent) {
    auto* label = new TintedLabel(q(text), style, tint, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

MemoryExplainer::MemoryExplainer(QWidget* parent) : QWidget(parent) {
    const auto content = VerdictCardPresenter::explainer();
    setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(wrapped(content.title, TextStyle::headline, Tint::primary, this));
    column->addWidget(wrapped(content.intro, TextStyle::caption, Tint::secondary, this));
    column->addWidget(new Divider(this));
    auto* decide = wrapped(content.decideTitle, TextStyle::subheadline, Tint::primary, this);
    // The heading keeps the subheadline size but at DemiBold weight. This replaces the font the
    // label took from its style.
    decide->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    column->addWidget(decide);
    auto* rules = new QVBoxLayout;
    // The rules sit 4 pixels apart rather than the column's 10, so they read as one group.
    rules->setSpacing(4);
    for (const auto& rule : content.rules) rules->addWidget(wrapped(rule, TextStyle::caption, Tint::primary, this));
    column->addLayout(rules);
    column->addWidget(new Divider(this));
    column->addWidget(wrapped(content.conclusion, TextStyle::caption, Tint::secondary, this));
}

}  // namespace quarn
