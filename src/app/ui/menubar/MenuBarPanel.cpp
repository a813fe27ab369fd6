/*
 * Builds the popup panel once and then only changes the text, visibility and icons of its fixed
 * set of widgets. refresh gathers the live and history state into a MenuBarPanelInput, asks
 * MenuBarPanelPresenter for content, and copies that content into the widgets. Model signals call
 * refresh only while the panel is visible; showEvent calls it on every show, so a hidden panel
 * catches up before it appears. Group rows and buttons leave through runCommand, which hides the
 * panel before handing the command to the callback.
 */
#include "app/ui/menubar/MenuBarPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/HistoryState.h"
#include "app/model/LiveState.h"
#include "app/model/ModelServices.h"
#include "app/model/SettingsState.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/MemoryBar.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/StatusDot.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/menubar/MenuChip.h"

namespace quarn {
namespace {

constexpr int padding = 14;
constexpr int itemSpacing = 11;

}  // namespace

MenuBarPanel::MenuBarPanel(AppModel& model, std::function<void(MenuCommand)> run, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), model_(model), run_(std::move(run)) {
    setObjectName(QStringLiteral("MenuBarPanel"));
    // A one-pixel line around the panel, inside its 340 pixels.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
    build();
    // Updates while hidden are skipped, because showEvent reads the model afresh anyway.
    const auto refreshShown = [this] {
        if (isVisible()) refresh();
    };
    for (auto signal : {&LiveState::verdictChanged, &LiveState::machineChanged, &LiveState::groupsChanged}) {
        connect(&model_.live(), signal, this, refreshShown);
    }
    for (auto signal : {&HistoryState::incidentsChanged, &HistoryState::agentStatusChanged}) {
        connect(&model_.history(), signal, this, refreshShown);
    }
    connect(&model_.settings(), &SettingsState::languageChanged, this, refreshShown);
    refresh();
}

void MenuBarPanel::build() {
    auto* column = new QVBoxLayout(this);
    // One pixel less than padding, because the 1-pixel frame line sits inside the widget. The
    // contents still start 14 pixels from the outer edge.
    column->setContentsMargins(padding - 1, padding - 1, padding - 1, padding - 1);
    column->setSpacing(itemSpacing);
    // With a fixed-size constraint the panel takes the layout's size hint, so showing or hiding a
    // section resizes the panel.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // 1. Header: the verdict symbol beside the headline and its first detail.
    auto* header = new QHBoxLayout();
    header->setSpacing(9);
    headerIcon_ = new QLabel(this);
    headerIcon_->setFixedSize(18, 18);
    headerIcon_->setAlignment(Qt::AlignCenter);
    header->addWidget(headerIcon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    headline_ = new TintedLabel(QString(), TextStyle::callout, Tint::primary, this);
    headline_->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    headline_->setWordWrap(true);
    detail_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, this);
    detail_->setWordWrap(true);
    texts->addWidget(headline_);
    texts->addWidget(detail_);
    header->addLayout(texts, 1);
    column->addLayout(header);

    // 2. Memory bar and the four chips, only with a machine sample.
    memory_ = new QWidget(this);
    auto* memoryColumn = new QVBoxLayout(memory_);
    memoryColumn->setContentsMargins(0, 0, 0, 0);
    memoryColumn->setSpacing(itemSpacing);
    bar_ = new MemoryBar(memory_);
    bar_->setFixedHeight(6);
    memoryColumn->addWidget(bar_);
    auto* chipRow = new QHBoxLayout();
    chipRow->setSpacing(6);
    // Each chip takes an equal stretch, so the four share the row's width evenly.
    for (auto& chip : chips_) {
        chip = new MenuChip(memory_);
        chipRow->addWidget(chip, 1);
    }
    memoryColumn->addLayout(chipRow);
    column->addWidget(memory_);

    column->addWidget(new Divider(this));

    // 4. The largest app groups.
    auto* groups = new QVBoxLayout();
    groups->setSpacing(1);
    groupsPlaceholder_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    groups->addWidget(groupsPlaceholder_);
    for (std::size_t i = 0; i < groupRows_.size(); ++i) {
        auto* row = new QPushButton(this);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setFocusPolicy(Qt::NoFocus);
        // The row is a flat button so that the whole line is one click target; the stylesheet adds
        // only a hover background.
        row->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 5px; padding: 0; text-align: left; }"
                                          "QPushButton:hover { background: rgba(128, 128, 128, 0.16); }"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        line->setSpacing(6);
        groupNames_[i] = new QLabel(row);
        groupNames_[i]->setFont(Typography::font(TextStyle::callout));
        groupNames_[i]->setTextFormat(Qt::PlainText);
        groupCounts_[i] = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, row);
        groupMemory_[i] = new TintedLabel(QString(), TextStyle::callout, Tint::secondary, row);
        groupMemory_[i]->setFont(Typography::monospacedDigits(Typography::font(TextStyle::callout)));
        groupMemory_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Labels let mouse events through, so a press anywhere on the row reaches the button
        // beneath.
        for (QLabel* label : {groupNames_[i], static_cast<QLabel*>(groupCounts_[i]), static_cast<QLabel*>(groupMemory_[i])}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        line->addWidget(groupNames_[i], 0);
        line->addWidget(groupCounts_[i], 0);
        line->addStretch(1);
        line->addWidget(groupMemory_[i], 0);
        // Keeps the row from shrinking below the height its labels need.
        row->setMinimumHeight(line->sizeHint().height());
        // Captures the row index, not the group. The group is looked up in content_ at click time,
        // so a click always acts on what refresh last showed.
        connect(row, &QPushButton::clicked, this, [this, i] { selectGroup(i); });
        groupRows_[i] = row;
        groups->addWidget(row);
    }
    column->addLayout(groups);

    // 5. Today's memory-pressure events.
    pressure_ = new TintedLabel(QString(), TextStyle::caption, Tint::orange, this);
    pressure_->setWordWrap(true);
    column->addWidget(pressure_);

    column->addWidget(new Divider(this));

    // 7. Buttons: three on the left, Quit on the right.
    auto* buttonRow = new QHBoxLayout();
    // The tool buttons carry their own inner padding, so a smaller gap looks
    // like the intended 8 and keeps the four buttons within the width.
    buttonRow->setSpacing(4);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFont(Typography::font(TextStyle::caption));
        button->setIconSize(QSize(13, 13));
        button->setFocusPolicy(Qt::NoFocus);
        // The index is checked against the current content, because the presenter may return fewer
        // buttons than the four built.
        connect(button, &QToolButton::clicked, this, [this, i] {
            if (i < content_.buttons.size()) runCommand(content_.buttons[i].command);
        });
        // A stretch before the last button only pushes that button to the right edge.
        if (i + 1 == buttons_.size()) buttonRow->addStretch(1);
        buttonRow->addWidget(button);
        buttons_[i] = button;
    }
    column->addLayout(buttonRow);

    // 8. The collector line.
    auto* footer = new QHBoxLayout();
    footer->setSpacing(5);
    footerDot_ = new StatusDot(5, this);
    footerTitle_ = new TintedLabel(QString(), TextStyle::caption2, Tint::secondary, this);
    footerNote_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    footer->addWidget(footerDot_, 0, Qt::AlignVCenter);
    footer->addWidget(footerTitle_);
    footer->addStretch(1);
    footer->addWidget(footerNote_);
    column->addLayout(footer);

    // The column's fixed size follows its contents; the panel's width is fixed.
    for (QWidget* wide : std::initializer_list<QWidget*>{headline_, detail_, pressure_, groupsPlaceholder_}) {
        // Each wide widget gets 340 - 28 = 312 pixels. The headline and detail get 27 pixels less,
        // for the 18-pixel header icon and the 9-pixel spacing beside it, which leaves 285. A
        // fixed width lets word wrap find its height within that width.
        wide->setFixedWidth(panelWidth - 2 * padding - (wide == headline_ || wide == detail_ ? 18 + 9 : 0));
    }
    memory_->setFixedWidth(panelWidth - 2 * padding);
    for (QPushButton* row : groupRows_) row->setFixedWidth(panelWidth - 2 * padding);
}

void MenuBarPanel::refresh() {
    MenuBarPanelInput input;
    input.verdict = model_.live().verdict();
    input.machine = model_.live().machine();
    input.groups = model_.live().groups();
    input.incidents = model_.history().incidents();
    input.agentStatus = model_.history().agentStatus();
    // Without a clock, now is 0.
    input.now = model_.services().clock ? model_.services().clock->now() : 0;
    content_ = MenuBarPanelPresenter::present(input);

    const double ratio = devicePixelRatioF();
    headerIcon_->setPixmap(SymbolIcons::pixmap(q(content_.icon), 16,
                                               Palette::color(content_.color, palette()), ratio));
    headline_->setText(q(content_.headline));
    detail_->setText(content_.detail ? q(*content_.detail) : QString());
    detail_->setVisible(content_.detail.has_value());

    memory_->setVisible(content_.showsMemory);
    // The bar keeps its last machine when no sample arrives; memory_ is hidden in that case only
    // if showsMemory says so.
    if (input.machine) bar_->setMachine(*input.machine);
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // Chips beyond the presenter's list are given empty content rather than keeping old
        // figures.
        chips_[i]->setContent(i < content_.chips.size() ? content_.chips[i] : ChipContent{});
    }
    // The second chip alone carries the usedHelp tooltip.
    chips_[1]->setToolTip(q(content_.usedHelp));

    groupsPlaceholder_->setText(content_.groupsPlaceholder ? q(*content_.groupsPlaceholder)
                                                           : QString());
    groupsPlaceholder_->setVisible(content_.groupsPlaceholder.has_value());
    for (std::size_t i = 0; i < groupRows_.size(); ++i) {
        const bool shown = i < content_.groups.size();
        groupRows_[i]->setVisible(shown);
        if (!shown) continue;
        const MenuBarGroupRow& row = content_.groups[i];
        const QString name = q(row.name);
        // The full name stays available as a tooltip, since the text below may be cut.
        groupNames_[i]->setToolTip(plainToolTip(name));
        groupCounts_[i]->setText(row.count ? q(*row.count) : QString());
        groupCounts_[i]->setVisible(row.count.has_value());
        groupMemory_[i]->setText(q(row.memory));
        // One line: a long name is cut with an ellipsis in the room the figures leave.
        const int room = panelWidth - 2 * padding - 8 - 12 - groupMemory_[i]->sizeHint().width() -
                         (row.count ? groupCounts_[i]->sizeHint().width() + 6 : 0);
        // Never narrower than 40 pixels, even when the figures leave less room.
        groupNames_[i]->setText(groupNames_[i]->fontMetrics().elidedText(name, Qt::ElideRight, std::max(room, 40)));
    }

    pressure_->setText(content_.pressureLine ? q(*content_.pressureLine) : QString());
    pressure_->setVisible(content_.pressureLine.has_value());

    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const bool shown = i < content_.buttons.size();
        buttons_[i]->setVisible(shown);
        if (!shown) continue;
        const MenuBarButton& button = content_.buttons[i];
        buttons_[i]->setText(q(button.title));
        // The icon is rebuilt on every refresh, so a palette change reaches it. SymbolIcons caches
        // each drawn size, so the repeat costs little.
        buttons_[i]->setIcon(SymbolIcons::icon(q(button.symbol), Palette::color(Tint::primary, palette())));
        buttons_[i]->setToolTip(button.help ? q(*button.help) : QString());
    }

    footerDot_->setTint(content_.footerDot);
    footerTitle_->setText(q(content_.footerTitle));
    footerNote_->setText(q(content_.footerNote));
    // Resizes the popup to the new contents at once, including while it is shown.
    adjustSize();
}

std::vector<QPushButton*> MenuBarPanel::groupButtons() const {
    std::vector<QPushButton*> shown;
    // Only the first min(groups, rows) rows are returned, matching the rows refresh made visible.
    for (std::size_t i = 0; i < content_.groups.size() && i < groupRows_.size(); ++i) shown.push_back(groupRows_[i]);
    return shown;
}

// Returns all four buttons, hidden ones included.
std::vector<QToolButton*> MenuBarPanel::buttons() const { return {buttons_.begin(), buttons_.end()}; }

QLabel* MenuBarPanel::pressureLabel() const { return pressure_; }

void MenuBarPanel::showEvent(QShowEvent* event) {
    // Refreshes before the base class shows the panel, so the first painted frame is current.
    refresh();
    QFrame::showEvent(event);
}

void MenuBarPanel::selectGroup(std::size_t row) {
    // A stale index from a row that is no longer backed by content does nothing.
    if (row >= content_.groups.size()) return;
    // The selection is set before the command runs, so the opened window can read it.
    model_.live().setSelectedGroupID(content_.groups[row].id);
    runCommand(MenuCommand::openPanel);
}

void MenuBarPanel::runCommand(MenuCommand command) {
    // Hides first, so the popup is gone before the command runs, even if the command blocks or
    // quits.
    hide();
    if (run_) run_(command);
}

}  // namespace quarn
