/*
 * Builds a card for a memory verdict: a level circle, a headline with an info button, detail
 * lines, an optional note and three machine chips, then a memory bar and five memory chips.
 * setInputs feeds the bar, turns its inputs into content through VerdictCardPresenter and, only
 * when that content differs from the last, has render hand each part to its widget. The rounded
 * frame washed in the level's tint is drawn through background_, which is invalidated when the
 * level or the palette changes. The info button opens a popup MemoryExplainer, and an event filter
 * clears the open flag when it hides.
 */
#include "app/ui/components/VerdictCard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/components/MemoryBar.h"
#include "app/ui/components/MemoryExplainer.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/SteadyLabel.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
namespace {

// The symbol is centred in the circle: (42 - 20) / 2 gives an 11 px inset on each side.
constexpr int iconCircle = 42;
constexpr int iconSymbol = 20;
constexpr double cornerRadius = 12;

// The level circle: the level colour at 15 % with the symbol on it.
class LevelIcon : public QWidget {
public:
    explicit LevelIcon(QWidget* parent) : QWidget(parent) { setFixedSize(iconCircle, iconCircle); }
    // An unchanged tint and symbol request no repaint, so render can call this on every change of
    // content.
    void set(Tint tint, const QString& symbol) {
        if (tint == tint_ && symbol == symbol_) return;
        tint_ = tint;
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::color(tint_, palette(), 0.15));
        painter.drawEllipse(QRectF(rect()));
        // The symbol is drawn at the widget's device pixel ratio and in the full-strength tint,
        // over the 15 % circle.
        const QPixmap pixmap = SymbolIcons::pixmap(symbol_, iconSymbol, Palette::color(tint_, palette()),
                                                   devicePixelRatioF());
        const int offset = (iconCircle - iconSymbol) / 2;
        painter.drawPixmap(offset, offset, pixmap);
    }

private:
    Tint tint_ = Tint::green;
    QString symbol_;
};

// Appends `count` chips with empty content to the caller's vector and returns a layout that has no
// parent; the caller must add or set it. The chips belong to `parent`.
QHBoxLayout* chipRow(std::vector<MetricChip*>& chips, int count, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (int i = 0; i < count; ++i) {
        chips.push_back(new MetricChip({}, parent));
        row->addWidget(chips.back(), 0, Qt::AlignVCenter);
    }
    return row;
}

}  // namespace

VerdictCard::VerdictCard(QWidget* parent) : QFrame(parent) {
    // A Maximum vertical policy keeps the card from growing taller than its contents need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The card lies on the window's background and fills its own corners
    // with it: a figure redrawn inside it repaints the card alone, not
    // every widget below it up to the window.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 13, 20, 13);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    levelIcon_ = new LevelIcon(this);
    top->addWidget(levelIcon_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* headlineRow = new QHBoxLayout;
    headlineRow->setSpacing(6);
    headline_ = new TintedLabel(QString(), TextStyle::title3, Tint::primary, this);
    headline_->setWordWrap(true);
    help_ = new QToolButton(this);
    help_->setAutoRaise(true);
    help_->setCursor(Qt::PointingHandCursor);
    help_->setIconSize(QSize(15, 15));
    help_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    // The icon is tinted once here and again on every palette change in changeEvent.
    help_->setIcon(SymbolIcons::icon(QStringLiteral("info.circle"), Palette::color(Tint::secondary, palette())));
    // A click opens the popover; a second click while it is open does nothing, because setShowHelp
    // returns early.
    connect(help_, &QToolButton::clicked, this, [this] { setShowHelp(true); });
    headlineRow->addWidget(headline_, 0, Qt::AlignVCenter);
    headlineRow->addWidget(help_, 0, Qt::AlignVCenter);
    headlineRow->addStretch(1);
    texts->addLayout(headlineRow);
    details_ = new QVBoxLayout;
    details_->setSpacing(3);
    texts->addLayout(details_);
    note_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    note_->setWordWrap(true);
    texts->addWidget(note_);
    top->addLayout(texts, 1);
    top->addSpacing(10);
    // The three machine chips sit to the right of the texts, which take all the extra width
    // (stretch 1).
    top->addLayout(chipRow(machineChips_, 3, this), 0);
    column->addLayout(top);

    bar_ = new MemoryBar(this);
    column->addWidget(bar_);
    memoryRow_ = new QWidget(this);
    // The memory chips are children of memoryRow_, so hiding the row hides them all; the trailing
    // stretch keeps them at the left.
    auto* memory = chipRow(memoryChips_, 5, memoryRow_);
    memory->setContentsMargins(0, 0, 0, 0);
    memory->addStretch(1);
    memoryRow_->setLayout(memory);
    column->addWidget(memoryRow_);

    // rendered_ is still false, so this first call always renders and invalidates the background,
    // even with no data.
    setInputs(std::nullopt, std::nullopt, 0, std::nullopt);
}

void VerdictCard::setInputs(const std::optional<Verdict>& verdict, const std::optional<MachineSample>& machine,
                            int64_t processCount, const std::optional<SwapTrend>& swapTrend) {
    // The bar compares what it would draw with what it drew.
    if (machine) bar_->setMachine(*machine);
    // The presenter sees every input; only the bar is skipped when there is no machine sample.
    VerdictCardContent content = VerdictCardPresenter::present(verdict, machine, processCount, swapTrend);
    // Most samples change a figure or two, many change nothing that is shown:
    // only what differs is handed to the widgets, so an unchanged card
    // requests no repaint and no layout pass.
    if (rendered_ && content == content_) return;
    // The first call counts as a change of level, so the background is built once with the right
    // wash.
    const bool levelChanged = !rendered_ || content.level != content_.level;
    content_ = std::move(content);
    rendered_ = true;
    render();
    if (levelChanged) {
        // The cached frame holds the wash of the old level; without invalidating it, update would
        // repaint the old colour.
        background_.invalidate();
        update();
    }
}

void VerdictCard::render() {
    // Counts every pass that reaches the widgets; unchanged content never gets here.
    ++renders_;
    // levelIcon_ is created as a LevelIcon in the constructor, which makes this cast match.
    static_cast<LevelIcon*>(levelIcon_)->set(content_.level, q(content_.icon));
    headline_->setText(q(content_.headline));
    help_->setToolTip(q(content_.helpTooltip));

    // Detail labels are reused; only their count changes with the verdict.
    while (details_->count() > static_cast<int>(content_.details.size())) {
        // Surplus detail rows are removed from the end: the item's widget is deleted, then the
        // layout item itself.
        QLayoutItem* item = details_->takeAt(details_->count() - 1);
        delete item->widget();
        delete item;
    }
    // Their figures change on most samples, their height seldom.
    while (details_->count() < static_cast<int>(content_.details.size())) {
        // New lines are SteadyLabels, so a figure that changes at the same height does not
        // relayout the window.
        details_->addWidget(new SteadyLabel(TextStyle::caption, Tint::secondary, this));
    }
    for (size_t i = 0; i < content_.details.size(); ++i) {
        // Rows are matched by position: detail i always goes to the i-th label.
        static_cast<SteadyLabel*>(details_->itemAt(static_cast<int>(i))->widget())
            ->setText(q(content_.details[i]));
    }
    // With no note, the label is emptied and hidden, so it takes no room in the column.
    note_->setText(q(content_.note.value_or("")));
    note_->setVisible(content_.note.has_value());

    // The loop stops at the shorter of the chip widgets and the content's chips.
    for (size_t i = 0; i < machineChips_.size() && i < content_.machineChips.size(); ++i) {
        machineChips_[i]->setContent(content_.machineChips[i]);
    }
    // showsMemory switches the bar and the memory chips together.
    bar_->setVisible(content_.showsMemory);
    memoryRow_->setVisible(content_.showsMemory);
    for (size_t i = 0; i < memoryChips_.size() && i < content_.memoryChips.size(); ++i) {
        memoryChips_[i]->setContent(content_.memoryChips[i]);
    }
}

void VerdictCard::setShowHelp(bool show) {
    // A repeated request is ignored, so at most one popover exists at a time.
    if (show == showHelp_) return;
    showHelp_ = show;
    if (!show) {
        // Closing the popover deletes it through WA_DeleteOnClose; its hide resets nothing
        // further, since showHelp_ is already false.
        if (popover_) popover_->close();
        return;
    }
    // A Popup window closes when the user clicks outside it; that hide is what eventFilter watches
    // for.
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MemoryExplainer(frame));
    frame->installEventFilter(this);
    // The size is fixed before positioning, so the width and height used below are final.
    frame->adjustSize();
    // The popover stands above the button with its arrow edge at the bottom;
    // below it when there is no room above, kept on the screen.
    const QPoint anchor = help_->mapToGlobal(QPoint(help_->width() / 2, 0));
    // Centred on the button, with a 4 px gap above it. Example: anchor x 500 and width 300 give x
    // 350.
    QPoint at(anchor.x() - frame->width() / 2, anchor.y() - frame->height() - 4);
    if (const QScreen* screen = help_->screen()) {
        const QRect area = screen->availableGeometry();
        // When the top would be off the available area, the popover goes 4 px below the button's
        // bottom edge instead.
        if (at.y() < area.top()) at.setY(help_->mapToGlobal(QPoint(0, help_->height())).y() + 4);
        // The max keeps the clamp's upper bound at or above its lower bound when the frame is
        // wider than the screen; the frame then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame->width())));
    }
    frame->move(at);
    popover_ = frame;
    frame->show();
}

bool VerdictCard::eventFilter(QObject* watched, QEvent* event) {
    // Without this, a popover dismissed by an outside click would leave showHelp_ true, and the
    // button could not open it again.
    if (watched == popover_ && event->type() == QEvent::Hide) showHelp_ = false;
    return QFrame::eventFilter(watched, event);
}

void VerdictCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // Every colour of the cached frame comes from the palette, so it must be drawn anew.
        background_.invalidate();
        // The check covers a palette change that arrives before the constructor has created the
        // button.
        if (help_ != nullptr) {
            help_->setIcon(SymbolIcons::icon(QStringLiteral("info.circle"), Palette::color(Tint::secondary, palette())));
        }
    }
    QFrame::changeEvent(event);
}

// The rounded, washed frame is the same on every sample: it is kept, and
// every repaint (also the ones under a chip that changed) copies the part
// it needs.
void VerdictCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // background_ calls drawBackground only when the cached frame has to be drawn anew.
    background_.paint(painter, *this, [this](QPainter& onto) { drawBackground(onto); });
}

void VerdictCard::drawBackground(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres, fully inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, cornerRadius, cornerRadius);
    // Layers in order: the card fill, then a diagonal wash of the level tint from 10 % to 2 %,
    // then the separator-coloured border on top.
    painter.fillPath(card, Palette::cardBackground(palette()));
    QLinearGradient wash(box.topLeft(), box.bottomRight());
    wash.setColorAt(0, Palette::color(content_.level, palette(), 0.10));
    wash.setColorAt(1, Palette::color(content_.level, palette(), 0.02));
    painter.fillPath(card, wash);
    painter.setPen(QPen(Palette::separator(palette()), 1));
    painter.drawPath(card);
}

}  // namespace quarn
