/*
 * Widget form of one item: a fixed-width slot holding the category capsule, then a column with the
 * name, an optional "?" marker and the size, the elided path, and, when there is a badge, the
 * badge capsule beside the elided advice text. The item is copied into the row; the context menu
 * from makeMenu gives each action its own copy of the payload and of the desktop services pointer.
 */
#include "app/ui/pages/disk/DiskItemRow.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <algorithm>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

#include "app/present/DiskDetailPresenter.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/pages/disk/CapsuleLabel.h"

namespace quarn {
namespace {

// Converts the UTF-8 std::string to a QString.
QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr int categorySlot = 92;

// A one-line label that elides instead of widening its row.
class ElidedLabel : public TintedLabel {
public:
    ElidedLabel(const QString& text, TextStyle style, Tint tint, QWidget* parent)
        : TintedLabel(text, style, tint, parent), full_(text) {
        // An ignored horizontal policy keeps the text's width out of the layout's sums; the label
        // still keeps at least 40 pixels.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        TintedLabel::resizeEvent(event);
        // Elides from the full text kept in full_, so widening the row later brings back what was
        // cut.
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
    }

private:
    QString full_;
};

}  // namespace

DiskItemRow::DiskItemRow(const DiskItem& item, std::shared_ptr<DesktopServices> desktop, QWidget* parent)
    : QWidget(parent), item_(item), desktop_(std::move(desktop)) {
    const auto text = DiskDetailPresenter::row(item_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(8);

    auto* slot = new QWidget(this);
    // Wide enough for the longest category label, which is never translated.
    const QFontMetrics captionMetrics(Typography::font(TextStyle::caption2));
    const int longest = captionMetrics.horizontalAdvance(QString::fromStdString(
                            disk_item_category::label(DiskItem::Category::appSupport))) + 12;
    // The longest label plus 12 pixels, or 92 pixels when that is wider.
    slot->setFixedWidth(std::max(categorySlot, longest));
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(new CapsuleLabel(q(text.categoryLabel), Tint::secondary, 0.10, slot), 0, Qt::AlignTop);
    slotLayout->addStretch(1);
    // Top alignment keeps the capsule on the name line when the advice line makes the row taller.
    row->addWidget(slot, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    auto* name = new ElidedLabel(q(text.name), TextStyle::callout, Tint::primary, this);
    // The name takes the spare width, so the size keeps its natural width and is never squeezed
    // out.
    title->addWidget(name, 1);
    if (text.probableMarker) {
        auto* marker = new TintedLabel(QStringLiteral("?"), TextStyle::caption2, Tint::tertiary, this);
        marker->setToolTip(q(text.probableHelp));
        title->addWidget(marker);
    }
    title->addSpacing(6);
    auto* size = new TintedLabel(q(text.size), TextStyle::callout, Tint::secondary, this);
    size->setFont(Typography::monospacedDigits(Typography::font(TextStyle::callout)));
    title->addWidget(size);
    column->addLayout(title);

    auto* path = new ElidedLabel(q(text.shownPath), TextStyle::caption2, Tint::tertiary, this);
    // The path label may be elided, so its tooltip carries the whole path.
    path->setToolTip(plainToolTip(q(text.shownPath)));
    column->addWidget(path);

    if (text.badge) {
        auto* advice = new QHBoxLayout;
        advice->setSpacing(5);
        advice->addWidget(new CapsuleLabel(q(text.badge->text), text.badge->tint, 0.14, this, QFont::Medium));
        auto* detail = new ElidedLabel(q(text.adviceText), TextStyle::caption2, Tint::secondary, this);
        detail->setToolTip(plainToolTip(q(text.adviceText)));
        advice->addWidget(detail, 1);
        column->addLayout(advice);
    }
    row->addLayout(column, 1);
}

// With no desktop services the actions do nothing; any entry that is not a reveal copies its
// payload.
QMenu* DiskItemRow::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    for (const auto& entry : DiskDetailPresenter::menu(item_)) {
        const std::string payload = entry.payload;
        auto desktop = desktop_;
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

void DiskItemRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // Deletes the menu when it closes; accepting keeps the parent widgets from also handling the
    // event.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace quarn
