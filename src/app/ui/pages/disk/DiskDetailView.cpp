#include "app/ui/pages/disk/DiskDetailView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/DesktopServices.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/MetricChip.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/disk/CapsuleLabel.h"
#include "app/ui/pages/disk/DiskItemRow.h"

namespace quarn {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int pickerWidth = 190;

TintedLabel* wrapping(const std::string& text, TextStyle style, Tint tint, QWidget* parent) {
    auto* label = new TintedLabel(q(text), style, tint, parent);
    label->setWordWrap(true);
    return label;
}

// The advice box's background: the secondary colour at 6 %, rounded.
class AdviceBox : public QFrame {
public:
    explicit AdviceBox(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::color(Tint::secondary, window()->palette(), 0.06));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// A symbol and a text in one tint.
QWidget* symbolText(const QString& symbol, const std::string& text, Tint tint, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(SymbolIcons::pixmap(symbol, 12, Palette::color(tint, parent->palette()), parent->devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(new TintedLabel(q(text), TextStyle::caption, tint, box));
    return box;
}

}  // namespace

DiskDetailView::DiskDetailView(const AppDiskUsage& usage, std::shared_ptr<DesktopServices> desktop, QWidget* parent)
    : QScrollArea(parent), usage_(usage), desktop_(std::move(desktop)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    build();
}

void DiskDetailView::setUsage(const AppDiskUsage& usage) {
    usage_ = usage;
    build();
}

void DiskDetailView::setFilter(AdviceFilter filter) {
    if (filter_ == filter) return;
    filter_ = filter;
    picker_->setSelected(static_cast<int64_t>(filter_));
    fillItems();
}

void DiskDetailView::redraw() { build(); }

std::vector<DiskItemRow*> DiskDetailView::rows() const {
    std::vector<DiskItemRow*> shown;
    if (itemsLayout_ == nullptr) return shown;
    for (int k = 0; k < itemsLayout_->count(); ++k) {
        if (auto* row = qobject_cast<DiskItemRow*>(itemsLayout_->itemAt(k)->widget())) shown.push_back(row);
    }
    return shown;
}

void DiskDetailView::build() {
    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    const DiskDetailPresenter pane(usage_);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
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
        titleRow->addWidget(new CapsuleLabel(q(badge), Tint::orange, 0.14, content), 0, Qt::AlignVCenter);
    }
    titleBlock->addLayout(titleRow);
    if (const auto subtitle = pane.subtitle(); !subtitle.empty()) {
        auto* bundleID = new TintedLabel(q(subtitle), TextStyle::caption, Tint::secondary, content);
        bundleID->setTextInteractionFlags(Qt::TextSelectableByMouse);
        titleBlock->addWidget(bundleID);
    }
    column->addLayout(titleBlock);

    // Figures.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto& chip : pane.chips()) chips->addWidget(new MetricChip(chip.title, chip.value, chip.tint, content));
    chips->addStretch(1);
    column->addLayout(chips);

    if (const auto note = pane.leftoversNote(); !note.empty()) {
        column->addWidget(wrapping(note, TextStyle::caption2, Tint::tertiary, content));
    }

    if (const auto summary = pane.adviceSummary()) {
        auto* box = new AdviceBox(content);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(10, 10, 10, 10);
        inside->setSpacing(4);
        auto* figures = new QHBoxLayout;
        figures->setSpacing(12);
        figures->addWidget(symbolText(QStringLiteral("checkmark.circle.fill"), summary->safeLabel, Tint::green, box));
        figures->addWidget(new TintedLabel(q(summary->safeCount), TextStyle::caption, Tint::secondary, box));
        figures->addWidget(
            symbolText(QStringLiteral("exclamationmark.circle.fill"), summary->reviewLabel, Tint::orange, box));
        figures->addWidget(new TintedLabel(q(summary->reviewCount), TextStyle::caption, Tint::secondary, box));
        figures->addStretch(1);
        inside->addLayout(figures);
        inside->addWidget(wrapping(summary->note, TextStyle::caption2, Tint::tertiary, box));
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
    picker_ = new WindowPicker(content);
    std::vector<std::pair<std::string, int64_t>> options;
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

    itemsLayout_ = new QVBoxLayout;
    itemsLayout_->setSpacing(3);
    column->addLayout(itemsLayout_);
    column->addStretch(1);

    content_ = content;
    setWidget(content);  // deletes the previous content
    fillItems();
    if (verticalScrollBar()) verticalScrollBar()->setValue(scroll);
}

void DiskDetailView::fillItems() {
    while (QLayoutItem* old = itemsLayout_->takeAt(0)) {
        if (QWidget* widget = old->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete old;
    }
    const DiskDetailPresenter pane(usage_);
    for (const auto& item : pane.shownItems(filter_)) {
        itemsLayout_->addWidget(new DiskItemRow(item, desktop_, content_));
    }
}

}  // namespace quarn
