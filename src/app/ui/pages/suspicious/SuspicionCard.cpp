/*
 * A rounded card that draws one suspicious finding: a severity badge, title, memory figure,
 * optional batch button, detail text, note, one row per process and an expand toggle, with a
 * severity-coloured bar along the left edge. setItem stores the finding and the parents of its
 * processes, then render asks SuspicionCardPresenter for the content. When drawsSame reports
 * nothing visible changed, render skips all widget work. Process rows are rebuilt, in a fresh
 * hidden box, only when their texts change. Row buttons and menus call the actions the caller
 * supplies; a restart menu may first wait for the answer from restartedService.
 */
#include "app/ui/pages/suspicious/SuspicionCard.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/present/process/ProcessMenu.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/process/ProcessMenuBuilder.h"

namespace quarn {

namespace {

constexpr int padding = 12;
constexpr int barWidth = 4;
constexpr double cornerRadius = 10.0;

// Formats a colour for a style sheet, with all four channels in 0–255.
QString rgba(const QColor& color) {
    return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Re-applying an unchanged style sheet still re-polishes the widget.
void setSheet(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

}  // namespace

// The manage check and the action callbacks are moved in; the widgets are built once and refilled
// by render.
SuspicionCard::SuspicionCard(ManageCheck canManage, Actions actions, QWidget* parent)
    : QFrame(parent), canManage_(std::move(canManage)), actions_(std::move(actions)) {
    build();
}

void SuspicionCard::build() {
    setObjectName("suspicionCard");
    auto* column = new QVBoxLayout(this);
    // The left margin clears the bar: 12 + 4 + 12 = 28 pixels before any text.
    column->setContentsMargins(padding + barWidth + padding, padding, padding, padding);
    column->setSpacing(7);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    badge_ = new QLabel;
    badge_->setTextFormat(Qt::PlainText);
    badge_->setFont(Typography::font(TextStyle::caption2, QFont::DemiBold));
    header->addWidget(badge_);
    title_ = new TintedLabel(QString(), TextStyle::callout, Tint::primary);
    title_->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    title_->setWordWrap(true);
    header->addWidget(title_, 1);
    memory_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    memory_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    header->addWidget(memory_);
    batch_ = new QPushButton;
    batch_->setObjectName("suspicionBatch");
    batch_->setFlat(true);
    batch_->setCursor(Qt::PointingHandCursor);
    batch_->setFont(Typography::font(TextStyle::caption, QFont::Medium));
    // Reads the batch from the latest content when clicked; with no batch or no handler, the click
    // does nothing.
    connect(batch_, &QPushButton::clicked, this, [this] {
        if (content_.batch && actions_.onBatch) actions_.onBatch(content_.batch->processes, content_.batch->verb);
    });
    header->addWidget(batch_);
    column->addLayout(header);

    detail_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(detail_);
    zombieNote_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary);
    zombieNote_->setWordWrap(true);
    column->addWidget(zombieNote_);

    rowsBox_ = new QWidget;
    rowsBox_->hide();
    column->addWidget(rowsBox_);

    toggle_ = new QPushButton;
    toggle_->setObjectName("suspicionToggle");
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFont(Typography::font(TextStyle::caption));
    // Toggling goes through setExpanded, which redraws only on a real change.
    connect(toggle_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
    column->addWidget(toggle_, 0, Qt::AlignLeft);
}

void SuspicionCard::setItem(const Suspicion& item, const std::unordered_map<int32_t, EnrichedProcess>& byPid,
                            std::optional<int32_t> collectorPid) {
    item_ = item;
    collectorPid_ = collectorPid;
    // Only the parents matter to the card; keep those for re-rendering on expand.
    parentsSource_.clear();
    for (const auto& process : item_.processes) {
        const auto found = byPid.find(process.sample.ppid);
        if (found != byPid.end()) parentsSource_.emplace(found->first, found->second);
    }
    render();
}

void SuspicionCard::setExpanded(bool expanded) {
    // Setting the same state again skips a render.
    if (expanded == expanded_) return;
    expanded_ = expanded;
    render();
}

void SuspicionCard::render() {
    SuspicionCardContent content =
        SuspicionCardPresenter::content(item_, expanded_, parentsSource_, canManage_, collectorPid_);
    // rendered_ is false until the first draw, so the first render always draws.
    const bool same = rendered_ && SuspicionCardPresenter::drawsSame(content, content_);
    // The batch always takes the latest records, even when nothing drawn changed.
    content_ = std::move(content);
    // Findings change every 30 seconds at most, live samples come every 2:
    // a card whose drawing would not change is left alone (no style sheets
    // re-applied, no texts set, no repaint or layout pass).
    if (same) return;
    rendered_ = true;
    // Counts the draws that actually happened; skipped renders do not add to it.
    ++renders_;
    const QColor severity = Palette::color(content_.severityTint, palette());
    badge_->setText(q(content_.rule));
    // A capsule: the radius is half the badge's height.
    const int badgeHeight = QFontMetrics(badge_->font()).height() + 4;
    badge_->setFixedHeight(badgeHeight);
    setSheet(badge_, QString("QLabel { color: %1; background: %2; border-radius: %3px; padding: 0px 6px; }")
                         .arg(rgba(severity), rgba(Palette::color(content_.severityTint, palette(), 0.14)))
                         .arg(badgeHeight / 2));
    title_->setText(q(content_.title));
    memory_->setText(q(content_.memoryText));
    memory_->setVisible(!content_.memoryText.empty());
    // Without a batch the button is only hidden, and its old text stays until a batch returns.
    if (content_.batch) {
        batch_->setText(q(content_.batch->text));
        batch_->setToolTip(q(content_.batch->help));
        setSheet(batch_, QString("QPushButton { color: %1; border: none; padding: 2px 4px; }")
                             .arg(rgba(Palette::color(Tint::red, palette()))));
    }
    batch_->setVisible(content_.batch.has_value());
    detail_->setText(q(content_.detail));
    detail_->setVisible(!content_.detail.empty());
    zombieNote_->setText(q(content_.zombieNote));
    zombieNote_->setVisible(!content_.zombieNote.empty());
    toggle_->setText(q(content_.toggleText));
    setSheet(toggle_, QString("QPushButton { color: %1; border: none; padding: 1px 0 0 0; text-align: left; }")
                          .arg(rgba(Palette::color(Tint::accent, palette()))));
    toggle_->setVisible(!content_.toggleText.empty());
    // Rows are checked separately: renderRows skips on its own when the row texts are unchanged.
    renderRows();
    // The bar's colour is painted, not styled, so the card is repainted.
    update();
}

void SuspicionCard::changeEvent(QEvent* event) {
    // The style sheets and row symbols carry the palette's colours: a new
    // palette draws the card anew.
    if (event->type() == QEvent::PaletteChange && rendered_) {
        // Clearing both markers makes render and renderRows skip nothing, so every style sheet and
        // row icon picks up the new colours.
        rendered_ = false;
        shownRows_.clear();
        render();
    }
    QFrame::changeEvent(event);
}

void SuspicionCard::renderRows() {
    // Row texts are compared by value against those last shown.
    if (content_.rows == shownRows_) return;
    // The new rows are made inside a box that is not shown yet and the box
    // replaces the old one: the card and every card below it are laid out
    // once, where rows added one by one to a shown card would each show
    // themselves (and lay out the whole column) on their own.
    auto* box = new QWidget;
    auto* list = new QVBoxLayout(box);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(1);
    rowWidgets_.clear();
    for (std::size_t i = 0; i < content_.rows.size(); ++i) {
        // Row i belongs to process i of the finding; the process is used for that row's actions.
        QWidget* row = makeRow(content_.rows[i], item_.processes[i]);
        list->addWidget(row);
        rowWidgets_.push_back(row);
    }
    // replaceWidget returns the old layout item, which is deleted here. The old box widget is
    // hidden now and deleted later.
    delete layout()->replaceWidget(rowsBox_, box);
    rowsBox_->hide();
    rowsBox_->deleteLater();
    rowsBox_ = box;
    // No rows: no box, and no spacing for it in the card.
    box->setVisible(!rowWidgets_.empty());
    // Records what is now shown, for the comparison at the top of the next call.
    shownRows_ = content_.rows;
}

QWidget* SuspicionCard::makeRow(const SuspicionRowTexts& texts, const EnrichedProcess& process) {
    auto* row = new QWidget;
    row->setObjectName("suspicionRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 1, 0, 1);
    line->setSpacing(6);

    auto* pid = new TintedLabel(q(texts.pidText), TextStyle::caption2, Tint::tertiary);
    QFont mono = Typography::font(TextStyle::caption2);
    mono.setFamily("monospace");
    mono.setStyleHint(QFont::Monospace);
    pid->setFont(mono);
    // A fixed width keeps the names lined up across rows, whatever the pid's length.
    pid->setFixedWidth(52);
    line->addWidget(pid);
    auto* name = new TintedLabel(q(texts.name), TextStyle::caption, Tint::primary);
    line->addWidget(name);
    if (!texts.parentText.empty()) {
        auto* parentLabel = new TintedLabel(q(texts.parentText), TextStyle::caption2, Tint::tertiary);
        parentLabel->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
        line->addWidget(parentLabel);
    }
    line->addStretch(1);
    auto* memory = new TintedLabel(q(texts.memoryText), TextStyle::caption2, Tint::secondary);
    memory->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption2)));
    line->addWidget(memory);

    // The process is copied for the closures. The QPointer makes a click do nothing once the card
    // is gone.
    const EnrichedProcess target = process;
    QPointer<SuspicionCard> self(this);
    // A manageable process gets a stop button. Otherwise a lock icon shows, with the same help
    // text as its tooltip.
    if (texts.manageable) {
        auto* stop = new QToolButton;
        stop->setObjectName("suspicionStop");
        stop->setAutoRaise(true);
        stop->setIcon(SymbolIcons::icon("xmark.circle", Palette::color(Tint::secondary, palette())));
        stop->setIconSize(QSize(14, 14));
        stop->setToolTip(q(texts.help));
        stop->setCursor(Qt::PointingHandCursor);
        connect(stop, &QToolButton::clicked, this, [self, target] {
            if (self && self->actions_.onTerminate) self->actions_.onTerminate(target);
        });
        line->addWidget(stop);
    } else {
        auto* lock = new QLabel;
        lock->setObjectName("suspicionLock");
        // Drawn at the screen's pixel ratio, so the icon stays sharp on high-density displays.
        lock->setPixmap(SymbolIcons::pixmap("lock", 11, Palette::color(Tint::tertiary, palette()), devicePixelRatioF()));
        lock->setToolTip(q(texts.help));
        lock->setFixedWidth(22);
        lock->setAlignment(Qt::AlignCenter);
        line->addWidget(lock);
    }

    row->setContextMenuPolicy(Qt::CustomContextMenu);
    const bool manageable = texts.manageable;
    connect(row, &QWidget::customContextMenuRequested, this, [self, row, target, manageable](const QPoint& pos) {
        if (self) self->openRowMenu(target, manageable, row, row->mapToGlobal(pos));
    });
    return row;
}

QMenu* SuspicionCard::rowMenu() const { return rowMenu_; }

void SuspicionCard::openRowMenu(const EnrichedProcess& process, bool manageable, QWidget* row,
                                const QPoint& globalPos) {
    QPointer<SuspicionCard> self(this);
    QPointer<QWidget> owner(row);
    // show may run later, after an async answer, so it checks that both the card and the row still
    // exist.
    const auto show = [self, owner, process, manageable, globalPos](ServiceRestart answer) {
        if (!self || !owner) return;
        // An open menu is closed first, so the card shows at most one.
        if (self->rowMenu_) self->rowMenu_->close();
        // The restart's alert says what the menu's answer says.
        const bool inUserService = answer.service.has_value();
        // The menu's choice is sent back to the card's actions: stop to onTerminate, restart to
        // onRestart with the same service answer the menu was built from.
        self->rowMenu_ = ProcessMenuBuilder::make(ProcessMenu::suspiciousRow(process, manageable, inUserService),
                                                  [self, process, answer](ProcessAction action) {
                                                      if (!self) return;
                                                      if (action == ProcessAction::stop && self->actions_.onTerminate) {
                                                          self->actions_.onTerminate(process);
                                                      }
                                                      if (action == ProcessAction::restart &&
                                                          self->actions_.onRestart) {
                                                          self->actions_.onRestart(process, answer);
                                                      }
                                                  },
                                                  owner);
        if (self->rowMenu_) self->rowMenu_->popup(globalPos);
    };
    // Only a process the menu may restart needs the manager's answer.
    if (!manageable || !actions_.restartedService) {
        // Pending requests are cancelled before the menu opens at once. The default ServiceRestart
        // has no service, so the menu treats the process as outside a user service.
        menuRequests_.cancel();
        return show({});
    }
    // restartedService gets the card, the card's request tracker and show; it calls show when the
    // answer arrives.
    actions_.restartedService(process, this, menuRequests_, show);
}

void SuspicionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on whole pixels, so it is not clipped at the
    // edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(shape, Palette::cardBackground(palette()));
    painter.setPen(QPen(Palette::separator(palette()), 1.0));
    painter.drawPath(shape);

    // The bar runs inside the padding: on a card 100 pixels high it spans y 12 to 88, from x 12, 4
    // pixels wide.
    const QRectF bar(padding, padding, barWidth, height() - 2 * padding);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 2, 2);
    // The bar takes the severity tint of the latest content, which render updates before calling
    // update().
    painter.fillPath(barPath, Palette::color(content_.severityTint, palette()));
}

}  // namespace quarn
