/*
 * Shows one disk-usage entry as a header rebuilt by build() from the presenter, with title,
 * optional badge and subtitle, figure chips, notes, advice summary and the details heading with
 * its filter picker, above one list view whose rows come from DiskItemListModel and are painted by
 * DiskItemDelegate. setUsage swaps the presenter; the filter lives in the view and survives that
 * swap. The list is made once in the constructor before build() runs, since build reads its scroll
 * position and refills its model. Item context menus come from makeItemMenu and act through the
 * shared desktop services.
 */
#include "app/ui/pages/disk/DiskDetailView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/DesktopServices.h"
#include "app/ui/components/Card.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/components/CapsuleLabel.h"
#include "app/ui/pages/disk/DiskItemDelegate.h"
#include "app/ui/pages/disk/DiskItemListModel.h"
#include "app/ui/pages/process/FlowLayout.h"

namespace quarn {
namespace {

constexpr int pickerWidth = 190;

// Word wrap lets a long note grow the header in height instead of widening the pane.
TintedLabel* wrapping(const std::string& text, TextStyle style, Tint tint, QWidget* parent) {
    auto* label = new TintedLabel(q(text), style, tint, parent);
    label->setWordWrap(true);
    return label;
}

// A symbol and a text in one tint.
QWidget* symbolText(const QString& symbol, const std::string& text, Tint tint, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(box);
    // Reads the palette and pixel ratio from `parent`, so `parent` must not be null; drawing at
    // that ratio keeps the 12-pixel symbol sharp on dense screens.
    icon->setPixmap(SymbolIcons::pixmap(symbol, 12, Palette::color(tint, parent->palette()), parent->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(new TintedLabel(q(text), TextStyle::caption, tint, box));
    return box;
}

}  // namespace

DiskDetailView::DiskDetailView(const AppDiskUsage& usage, std::shared_ptr<DesktopServices> desktop, QWidget* parent)
    : QWidget(parent), pane_(std::make_unique<DiskDetailPresenter>(usage)), desktop_(std::move(desktop)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 8);
    column->setSpacing(14);

    items_ = new DiskItemListModel(this);
    // Made without a parent; it joins this widget when added to the column at the end of the
    // constructor, after build() has put the header at index 0.
    list_ = new QListView;
    list_->setObjectName("diskItems");
    list_->setModel(items_);
    list_->setItemDelegate(new DiskItemDelegate(list_));
    list_->setSpacing(1);  // 3 points between rows with the rows' own padding
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without its own fill, the pane's background shows through behind the painted rows.
    list_->viewport()->setAutoFillBackground(false);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list is always at least two advice rows tall, even with few or no items.
    list_->setMinimumHeight(DiskItemDelegate::rowHeight(true) * 2);
    // `pos` is in viewport coordinates, so it is mapped from the viewport; a press below the last
    // row gives an invalid index and no menu.
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (!index.isValid()) return;
        QMenu* menu = makeItemMenu(index.row(), this);
        // The menu is parented to this view, so without deleting on close each right click would
        // leave one more menu alive until the view goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(pos));
    });

    // Runs before the list is added, so the list ends up below the header that build inserts.
    build();
    column->addWidget(list_, 1);
}

// Only the presenter is replaced; filter_ stays, and build refills the list under it and puts back
// the scroll position.
void DiskDetailView::setUsage(const AppDiskUsage& usage) {
    pane_ = std::make_unique<DiskDetailPresenter>(usage);
    build();
}

// The current filter returns early, avoiding a model reset; a new one updates the picker and
// refills only the list, leaving the header as is.
void DiskDetailView::setFilter(AdviceFilter filter) {
    if (filter_ == filter) return;
    filter_ = filter;
    picker_->setSelected(static_cast<int64_t>(filter_));
    fillItems();
}

void DiskDetailView::redraw() { build(); }

// Each action holds its own copy of the payload and the desktop pointer, so it does not depend on
// this view or the model row still existing; with no desktop services the actions do nothing.
QMenu* DiskDetailView::makeItemMenu(int row, QWidget* parent) const {
    if (row < 0 || row >= items_->rowCount()) return nullptr;
    auto* menu = new QMenu(parent);
    for (const auto& entry : DiskDetailPresenter::menu(items_->itemAt(row))) {
        const std::string payload = entry.payload;
        auto desktop = desktop_;
        // Any entry that is not a reveal copies its payload as text.
        if (entry.action == DiskItemMenuEntry::Action::reveal) {
            menu->addAction(q(entry.title), [desktop, payload] {
                if (desktop) desktop->revealFile(payload);
            });
        } else {
            menu->addAction(q(entry.title), [desktop, payload] {
                if (desktop) desktop->copyText(payload);
            });
        }
    }
    return menu;
}

void DiskDetailView::build() {
    // fillItems resets the model, which returns the list to the top, so the position is saved here
    // and set again at the end.
    const int scroll = list_->verticalScrollBar()->value();
    const DiskDetailPresenter& pane = *pane_;
    // The part above the list is made afresh; the list stays.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // Title block.
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title = new TintedLabel(q(pane.title()), TextStyle::title3, Tint::primary, content);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    if (const auto badge = pane.leftoverBadge(); !badge.empty()) {
        // The badge appears only when the presenter gives non-empty text.
        titleRow->addWidget(new CapsuleLabel(q(badge), Tint::orange, 0.14, content), 0, Qt::AlignVCenter);
    }
    titleBlock->addLayout(titleRow);
    if (const auto subtitle = pane.subtitle(); !subtitle.empty()) {
        auto* bundleID = new TintedLabel(q(subtitle), TextStyle::caption, Tint::secondary, content);
        // The subtitle can be selected with the mouse so it can be copied.
        bundleID->setTextInteractionFlags(Qt::TextSelectableByMouse);
        titleBlock->addWidget(bundleID);
    }
    column->addLayout(titleBlock);

    // Figures.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto& chip : pane.chips()) chips->addWidget(new MetricChip(chip.title, chip.value, chip.tint, content));
    // The trailing stretch keeps the chips at their own width, packed to the left.
    chips->addStretch(1);
    column->addLayout(chips);

    if (const auto note = pane.leftoversNote(); !note.empty()) {
        column->addWidget(wrapping(note, TextStyle::caption2, Tint::tertiary, content));
    }
    if (const auto note = pane.sharedFilesNote(); !note.empty()) {
        column->addWidget(wrapping(note, TextStyle::caption2, Tint::tertiary, content));
    }

    // The advice box is built only when the presenter returns a summary.
    if (const auto summary = pane.adviceSummary()) {
        auto* box = new Card(Card::quiet(8), content);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 10, 10, 10);
        inside->setSpacing(4);
        // Each figure keeps its count beside it; in a narrow pane the
        // second pair moves to the next line and the box grows with it.
        const auto pair = [box](QWidget* figure, const std::string& count) {
            auto* both = new QWidget(box);
            auto* row = new QHBoxLayout(both);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            row->addWidget(figure);
            row->addWidget(new TintedLabel(q(count), TextStyle::caption, Tint::secondary, both));
            return both;
        };
        auto* figures = new FlowLayout(12);
        figures->addWidget(pair(symbolText(QStringLiteral("checkmark.circle.fill"), summary->safeLabel, Tint::green, box),
                                summary->safeCount));
        figures->addWidget(pair(
            symbolText(QStringLiteral("exclamationmark.circle.fill"), summary->reviewLabel, Tint::orange, box),
            summary->reviewCount));
        inside->addLayout(figures);
        auto* note = wrapping(summary->note, TextStyle::caption2, Tint::tertiary, box);
        note->setObjectName(QStringLiteral("adviceNote"));
        inside->addWidget(note);
        column->addWidget(box);
    }

    if (const auto note = pane.probableNote(); !note.empty()) {
        column->addWidget(wrapping(note, TextStyle::caption2, Tint::tertiary, content));
    }

    column->addWidget(new Divider(content));

    auto* heading = new QHBoxLayout;
    auto* details = new TintedLabel(q(pane.detailsHeading()), TextStyle::subheadline, Tint::primary, content);
    details->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    heading->addWidget(details);
    heading->addStretch(1);
    // A new picker comes with each header; the old one goes with the old header, so picker_ always
    // points at the one on screen and is reconnected here.
    picker_ = new WindowPicker(content);
    std::vector<std::pair<std::string, int64_t>> options;
    // The options are every advice filter, with the enum value as the option's number, which the
    // chosen handler casts back.
    for (const auto filter : advice_filter::allCases) {
        options.emplace_back(advice_filter::label(filter), static_cast<int64_t>(filter));
    }
    picker_->setOptions(options);
    picker_->setSelected(static_cast<int64_t>(filter_));
    picker_->setFixedWidth(pickerWidth);
    picker_->setToolTip(q(DiskDetailPresenter::filterTitle()));
    picker_->setAccessibleName(q(DiskDetailPresenter::filterTitle()));
    connect(picker_, &WindowPicker::chosen, this,
            [this](qint64 value) { setFilter(static_cast<AdviceFilter>(value)); });
    heading->addWidget(picker_);
    column->addLayout(heading);

    // The layout set in the constructor is a QVBoxLayout, which this cast relies on.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    if (header_ != nullptr) {
        outer->removeWidget(header_);
        // Deleting later instead of at once lets events already queued for the old header finish
        // first.
        header_->deleteLater();
    }
    header_ = content;
    // Index 0 keeps the header above the list, which was added after the first build.
    outer->insertWidget(0, header_);
    fillItems();
    // A list that now has fewer rows clamps the saved value to the scroll bar's range.
    list_->verticalScrollBar()->setValue(scroll);
}

// The presenter picks and orders the items for the filter; setItems resets the whole model.
void DiskDetailView::fillItems() { items_->setItems(pane_->shownItems(filter_)); }

}  // namespace quarn
