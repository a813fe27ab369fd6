/*
 * Builds widgets for the grouped startup list from presenter text: a header line for each owner
 * and a row for each item. Both kinds use a horizontal box with an 8-px right margin. Item rows
 * put scope and PID, login state and KeepAlive in right-aligned columns of fixed width, so values
 * line up from row to row. Each item row keeps its item's path for callers.
 */
#include "app/ui/pages/startup/StartupRows.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
namespace {

// These widths are shared by every item row, so the right-hand columns stay aligned.
constexpr int scopeWidth = 96;
constexpr int stateWidth = 64;

// A fixed width plus right alignment keeps a value at the same horizontal position in every row.
TintedLabel* fixedLabel(const std::string& text, TextStyle style, Tint tint, int width, QWidget* parent) {
    auto* label = new TintedLabel(q(text), style, tint, parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

StartupGroupHeader::StartupGroupHeader(const StartupGroupHeaderText& text, QWidget* parent) : QWidget(parent) {
    // The header ignores the mouse, so clicks reach the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 8, 2);
    row->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::pixmap(q(text.symbol), 14, Palette::color(text.symbolTint, palette()),
                                          devicePixelRatioF()));
    row->addWidget(symbol);
    row->addWidget(new TintedLabel(q(text.owner), TextStyle::headline, Tint::primary, this));
    auto* count = new TintedLabel(q(text.count), TextStyle::caption, Tint::secondary, this);
    // Digits of equal width stop the count text from shifting as the numbers change.
    count->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    row->addWidget(count);
    // The running and disabled labels appear only when the presenter supplies text for them.
    if (!text.running.empty()) row->addWidget(new TintedLabel(q(text.running), TextStyle::caption2, Tint::green, this));
    if (!text.disabled.empty()) {
        row->addWidget(new TintedLabel(q(text.disabled), TextStyle::caption2, Tint::orange, this));
    }
    // The stretch pushes the scope summary to the right edge.
    row->addStretch(1);
    row->addWidget(new TintedLabel(q(text.scopeSummary), TextStyle::caption2, Tint::tertiary, this));
}

StartupItemRow::StartupItemRow(const StartupRowText& text, QWidget* parent) : QWidget(parent), path_(text.path) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 8, 2);
    row->setSpacing(10);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* label = new TintedLabel(q(text.label), TextStyle::callout, Tint::primary, this);
    // With the Ignored policy the layout disregards the label's text width, so a long label cannot
    // force the row wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(label);
    if (!text.program.empty()) {
        auto* program = new TintedLabel(q(text.program), TextStyle::caption2, Tint::secondary, this);
        program->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The tooltip holds the whole program text, because the label can end up narrower than
        // that text.
        program->setToolTip(plainToolTip(q(text.program)));
        names->addWidget(program);
    }
    row->addLayout(names, 1);
    row->addSpacing(8);

    auto* scope = new QVBoxLayout;
    scope->setSpacing(2);
    scope->addWidget(fixedLabel(text.scope, TextStyle::caption2, Tint::secondary, scopeWidth, this));
    auto* pid = fixedLabel(text.pid.text, TextStyle::caption2, text.pid.tint, scopeWidth, this);
    pid->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
    scope->addWidget(pid);
    row->addLayout(scope);

    row->addWidget(fixedLabel(text.loginState.text, TextStyle::caption, text.loginState.tint, stateWidth, this));
    if (!text.keepAliveBadge.empty()) {
        row->addWidget(fixedLabel(text.keepAliveBadge, TextStyle::caption2, Tint::secondary, stateWidth, this));
    } else {
        // Without a badge, the row reserves stateWidth plus one spacing of blank space.
        row->addSpacing(stateWidth + row->spacing());
    }

    // Rows whose opacity is below 1.0, such as 0.5, are dimmed by an opacity effect. Fully opaque
    // rows get no effect.
    if (text.opacity < 1.0) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(text.opacity);
        setGraphicsEffect(effect);
    }
}

}  // namespace quarn
