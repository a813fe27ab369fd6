/*
 * Draws and drives the tab list. The constructor adds one item per section header and one per row
 * from SidebarPresenter. It stores the subtitle, icon, tab and header flag under custom roles,
 * which the delegate reads to size and paint each row. Selection changes come back through
 * rowChanged, which keeps a tab row selected and emits tabSelected only for a new tab. selectTab
 * moves the selection the same way, so a window that answers tabSelected with selectTab stops
 * after one round. retranslate depends on the items standing in the presenter's order.
 */
#include "app/ui/shell/Sidebar.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "app/present/shell/SidebarPresenter.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/Typography.h"
#include "app/ui/icons/SymbolIcons.h"

namespace quarn {
namespace {

// The custom roles start above Qt::UserRole, so they never collide with the display role, which
// holds the title or header text.
enum Role { subtitleRole = Qt::UserRole + 1, iconRole, tabRole, headerRole };

// The horizontal gap on each side between the row rectangle and the drawn pill and text area.
constexpr int rowInset = 8;
constexpr int iconSize = 18;

class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A header is its caption height plus 8 on the first row, or plus 18 elsewhere, which adds
    // space above later sections. A tab row is the title height, plus 1 and a subtitle line when
    // there is a subtitle, plus 12. With a 17-pixel title and a 13-pixel subtitle that gives
    // 17+1+13+12 = 43, or 29 without a subtitle. The width is always idealWidth.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const QFontMetrics title(Typography::font(TextStyle::body));
        if (index.data(headerRole).toBool()) {
            const QFontMetrics header(Typography::font(TextStyle::caption, QFont::DemiBold));
            return {Sidebar::idealWidth, header.height() + (index.row() == 0 ? 8 : 18)};
        }
        const QFontMetrics subtitle(Typography::font(TextStyle::caption2));
        const bool hasSubtitle = !index.data(subtitleRole).toString().isEmpty();
        return {Sidebar::idealWidth, title.height() + (hasSubtitle ? 1 + subtitle.height() : 0) + 12};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        const QRect area = option.rect.adjusted(rowInset, 0, -rowInset, 0);
        if (index.data(headerRole).toBool()) {
            painter->setFont(Typography::font(TextStyle::caption, QFont::DemiBold));
            painter->setPen(Palette::color(Tint::secondary, palette));
            // Headers get bottom-aligned text, 6 pixels in from the inset area and 3 above its
            // base, with no pill.
            painter->drawText(area.adjusted(6, 0, 0, -3), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
            painter->restore();
            return;
        }
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        // A selected row gets a 16% accent pill and a hovered row a faint 5% primary one. Each
        // pill is inset a pixel top and bottom so that neighbouring pills do not touch.
        if (selected || hovered) {
            QPainterPath pill;
            pill.addRoundedRect(QRectF(area).adjusted(0, 1, 0, -1), 7, 7);
            painter->fillPath(pill, selected ? Palette::color(Tint::accent, palette, 0.16)
                                             : Palette::color(Tint::primary, palette, 0.05));
        }
        const QString symbol = index.data(iconRole).toString();
        // The painter device's pixel ratio is passed along with the 18-pixel size, so the icon is
        // produced for the screen it is drawn on.
        const QPixmap icon = SymbolIcons::pixmap(symbol, iconSize, Palette::color(Tint::accent, palette),
                                                 painter->device()->devicePixelRatioF());
        const int iconX = area.left() + 8;
        painter->drawPixmap(iconX, area.center().y() - iconSize / 2 + 1, icon);

        const int textX = iconX + iconSize + 10;
        // For a 205-wide row at x 0, the area spans 8 to 196. The icon then sits at 16 and the
        // text at 44, which leaves 196 - 44 - 4 = 148 pixels for the text.
        const QRect textArea(textX, area.top(), area.right() - textX - 4, area.height());
        const QFont titleFont = Typography::font(TextStyle::body, selected ? QFont::DemiBold : QFont::Normal);
        const QFont subtitleFont = Typography::font(TextStyle::caption2);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        const QString subtitle = index.data(subtitleRole).toString();
        const int block = titleMetrics.height() + (subtitle.isEmpty() ? 0 : 1 + subtitleMetrics.height());
        // The title and the optional subtitle are centred as one block. With a 43-pixel area and a
        // 31-pixel block, y starts 6 below the top.
        int y = textArea.top() + (textArea.height() - block) / 2;
        painter->setFont(titleFont);
        painter->setPen(Palette::color(Tint::primary, palette));
        painter->drawText(QRect(textArea.left(), y, textArea.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, textArea.width()));
        if (!subtitle.isEmpty()) {
            y += titleMetrics.height() + 1;
            painter->setFont(subtitleFont);
            painter->setPen(Palette::color(Tint::secondary, palette));
            painter->drawText(QRect(textArea.left(), y, textArea.width(), subtitleMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              subtitleMetrics.elidedText(subtitle, Qt::ElideRight, textArea.width()));
        }
        painter->restore();
    }
};

}  // namespace

Sidebar::Sidebar(QWidget* parent) : QListWidget(parent) {
    // The delegate is parented to the list, so it is deleted with the list.
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    // The list draws no background of its own, so the column painted behind it shows through.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: 0; }"));

    for (const auto& section : SidebarPresenter::sections()) {
        auto* header = new QListWidgetItem(q(section.header), this);
        header->setData(headerRole, true);
        // With no flags set, a header can be neither clicked nor selected.
        header->setFlags(Qt::NoItemFlags);
        for (const auto& row : section.rows) {
            auto* item = new QListWidgetItem(q(row.title), this);
            item->setData(subtitleRole, row.subtitle ? q(*row.subtitle) : QString());
            item->setData(iconRole, q(row.icon));
            item->setData(tabRole, static_cast<int>(row.tab));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (row.subtitle) item->setToolTip(q(*row.subtitle));
        }
    }
    // The first selection is made before the signal is connected, so the starting tab emits
    // nothing.
    setCurrentItem(itemFor(current_));
    connect(this, &QListWidget::currentItemChanged, this, &Sidebar::rowChanged);
}

void Sidebar::retranslate() {
    // The rows stand in the presenter's order, headers included.
    int index = 0;
    for (const auto& section : SidebarPresenter::sections()) {
        if (QListWidgetItem* header = item(index++)) header->setText(q(section.header));
        for (const auto& row : section.rows) {
            QListWidgetItem* entry = item(index++);
            // The walk stops at the first missing item when the list is shorter than the
            // presenter's rows.
            if (entry == nullptr) return;
            const QString subtitle = row.subtitle ? q(*row.subtitle) : QString();
            entry->setText(q(row.title));
            entry->setData(subtitleRole, subtitle);
            entry->setToolTip(subtitle);
        }
    }
}

QListWidgetItem* Sidebar::itemFor(Tab tab) const {
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* row = item(i);
        if (!row->data(headerRole).toBool() && row->data(tabRole).toInt() == static_cast<int>(tab)) return row;
    }
    return nullptr;
}

void Sidebar::selectTab(Tab tab) {
    // setCurrentItem is called only when the item really changes. rowChanged then emits
    // tabSelected if the tab differs from current_.
    if (QListWidgetItem* row = itemFor(tab); row != nullptr && currentItem() != row) setCurrentItem(row);
}

void Sidebar::rowChanged(QListWidgetItem* current, QListWidgetItem* previous) {
    // Restores the previous row, or the current tab's row when there is no previous one. Blocking
    // signals keeps the restore from entering rowChanged again.
    if (current == nullptr || current->data(headerRole).toBool()) {
        // The selection cannot be cleared or moved onto a header.
        QSignalBlocker block(this);
        setCurrentItem(previous != nullptr ? previous : itemFor(current_));
        return;
    }
    const Tab tab = static_cast<Tab>(current->data(tabRole).toInt());
    // Selecting the current tab again emits nothing, which ends a selectTab and tabSelected round
    // trip.
    if (tab == current_) return;
    current_ = tab;
    Q_EMIT tabSelected(tab);
}

}  // namespace quarn
