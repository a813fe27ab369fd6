/*
 * Shows every startup item from the inspector, either grouped under its owner in a tree or as one
 * flat table, narrowed by a search field and three filter boxes. Any change to the filters, the
 * layout picker, the language or the inventory runs rebuild, which filters the items through
 * StartupPresenter, refills both the table and the tree, and picks which page of the stacked body
 * is shown. A context menu from either view is built by StartupMenuPresenter. Picking a change
 * stores it as the pending action and opens a window-modal alert, and only the confirm button
 * hands it to the model's actions. Open groups are kept by owner name, and the table selection by
 * item path, so both survive a rebuild.
 */
#include "app/ui/pages/startup/StartupView.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/InspectorState.h"
#include "app/model/ModelActions.h"
#include "app/model/SettingsState.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Divider.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/components/PageTable.h"
#include "app/ui/components/Palette.h"
#include "app/ui/components/PlainText.h"
#include "app/ui/components/QtText.h"
#include "app/ui/components/TableSelection.h"
#include "app/ui/components/TintedLabel.h"
#include "app/ui/components/chart/WindowPicker.h"
#include "app/ui/icons/SymbolIcons.h"
#include "app/ui/pages/startup/StartupCellDelegate.h"
#include "app/ui/pages/startup/StartupRows.h"
#include "app/ui/pages/startup/StartupTableModel.h"

namespace quarn {
namespace {

constexpr int pickerWidth = 150;
constexpr int searchWidth = 220;
constexpr int subtitleMinimumWidth = 160;
// Values the layout picker reports: 1 selects the grouped tree and 0 the flat table.
constexpr int64_t byAppValue = 1;
constexpr int64_t flatValue = 0;
// One role holds two kinds of keys: the owner's name on group lines and the item's path on item
// lines.
constexpr int pathRoleInTree = Qt::UserRole + 1;

}  // namespace

// Delegates to the full constructor, using the system's desktop services for reveal and copy.
StartupView::StartupView(AppModel& model, QWidget* parent) : StartupView(model, DesktopServices::system(), parent) {}

StartupView::StartupView(AppModel& model, std::shared_ptr<DesktopServices> desktop, QWidget* parent)
    : QWidget(parent), model_(model), desktop_(std::move(desktop)) {
    // The layout must exist before the build methods run, because both fetch it through layout()
    // and cast it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    layout->addWidget(new Divider(this));
    buildBody();

    // The inventory may reload on its own, for example after a confirmed action, so the page
    // redraws on each change.
    connect(&model_.inspector(), &InspectorState::startupItemsChanged, this, &StartupView::rebuild);
    connect(&model_.settings(), &SettingsState::languageChanged, this, &StartupView::retranslate);
    // Sets every text and makes the real empty hint; it also runs the first rebuild, so no
    // separate initial fill is needed.
    retranslate();
}

void StartupView::buildHeader() {
    auto* block = new QVBoxLayout;
    block->setContentsMargins(16, 10, 16, 10);
    block->setSpacing(8);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new TintedLabel(QString(), TextStyle::headline, Tint::primary, this);
    subtitle_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    // At the window's narrowest the controls leave the titles little room:
    // the caption wraps under the title instead of running under the search
    // field.
    subtitle_->setWordWrap(true);
    subtitle_->setMinimumWidth(subtitleMinimumWidth);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    titles->addStretch(1);
    first->addLayout(titles, 1);
    search_ = new QLineEdit(this);
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(searchWidth);
    search_->addAction(SymbolIcons::icon(QStringLiteral("magnifyingglass"), Palette::color(Tint::secondary, palette())),
                       QLineEdit::LeadingPosition);
    first->addWidget(search_);
    picker_ = new WindowPicker(this);
    picker_->setFixedWidth(pickerWidth);
    first->addWidget(picker_);
    count_ = new TintedLabel(QString(), TextStyle::caption, Tint::secondary, this);
    count_->setFont(Typography::monospacedDigits(Typography::font(TextStyle::caption)));
    first->addWidget(count_);
    refresh_ = new QToolButton(this);
    refresh_->setAutoRaise(true);
    first->addWidget(refresh_);
    block->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(14);
    thirdParty_ = new QCheckBox(this);
    running_ = new QCheckBox(this);
    login_ = new QCheckBox(this);
    for (auto* box : {thirdParty_, running_, login_}) {
        box->setFont(Typography::font(TextStyle::caption));
        second->addWidget(box);
    }
    second->addSpacing(6);
    // The note wraps beside the filters rather than widening the page.
    note_ = new TintedLabel(QString(), TextStyle::caption2, Tint::tertiary, this);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note_->setMinimumWidth(subtitleMinimumWidth);
    second->addWidget(note_, 1);
    block->addLayout(second);
    // layout() is the constructor's QVBoxLayout; the header goes above the divider and body added
    // after this call returns.
    qobject_cast<QVBoxLayout*>(layout())->addLayout(block);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_.query = text.toStdString();
        rebuild();
    });
    connect(picker_, &WindowPicker::chosen, this, [this](qint64 value) {
        // Any value other than 1 means flat. Re-selecting the normalised value keeps the picker in
        // step with groupByApp_ (a chosen 5 shows as flat).
        groupByApp_ = value == byAppValue;
        picker_->setSelected(groupByApp_ ? byAppValue : flatValue);
        rebuild();
    });
    // Takes a pointer to one of StartupFilter's bools, so each box writes only its own filter and
    // then redraws.
    const auto bindFilter = [this](QCheckBox* box, bool StartupFilter::*field) {
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            filter_.*field = on;
            rebuild();
        });
    };
    bindFilter(thirdParty_, &StartupFilter::thirdPartyOnly);
    bindFilter(running_, &StartupFilter::runningOnly);
    bindFilter(login_, &StartupFilter::loginOnly);
    // Only asks for a reload; the page redraws when startupItemsChanged fires.
    connect(refresh_, &QToolButton::clicked, this, [this] { model_.inspector().loadStartupItems(); });
}

void StartupView::buildBody() {
    body_ = new QStackedWidget(this);

    groups_ = new QTreeWidget(body_);
    groups_->setColumnCount(1);
    groups_->setHeaderHidden(true);
    groups_->setSelectionMode(QAbstractItemView::NoSelection);
    groups_->setAlternatingRowColors(true);
    groups_->setFrameShape(QFrame::NoFrame);
    groups_->setRootIsDecorated(true);
    groups_->setUniformRowHeights(false);
    groups_->setContextMenuPolicy(Qt::CustomContextMenu);
    groups_->setFocusPolicy(Qt::NoFocus);
    // A single click already opens or closes a group, so double-click expanding is turned off.
    groups_->setExpandsOnDoubleClick(false);
    body_->addWidget(groups_);
    // expanded_ tracks owner names, so a group stays open across rebuilds. Item lines have no
    // children and never expand.
    connect(groups_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        expanded_.insert(item->data(0, pathRoleInTree).toString().toStdString());
    });
    connect(groups_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        expanded_.erase(item->data(0, pathRoleInTree).toString().toStdString());
    });
    connect(groups_, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item) {
        // A click anywhere on an owner's line opens or closes its group.
        if (item->childCount() > 0) item->setExpanded(!item->isExpanded());
    });
    connect(groups_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        QTreeWidgetItem* line = groups_->itemAt(point);
        // Only item lines get a menu; clicks on owner lines or on empty space are ignored.
        if (line == nullptr || line->parent() == nullptr) return;
        // The item is looked up again by path in the current inventory. If it is gone since the
        // last rebuild, no menu opens.
        const auto* item = StartupPresenter::item(model_.inspector().startupItems(),
                                                  line->data(0, pathRoleInTree).toString().toStdString());
        if (item == nullptr) return;
        showMenu(makeItemMenu(*item), groups_->viewport()->mapToGlobal(point));
    });

    // rows_ is parented to the table, so it is deleted along with it.
    table_ = new PageTable(38, body_);
    rows_ = new StartupTableModel(table_);
    table_->setModel(rows_);
    table_->setItemDelegate(new StartupCellDelegate(table_));
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table_->horizontalHeader()->setStretchLastSection(true);
    ColumnSizing::apply(*table_, rows_->sizings());
    body_->addWidget(table_);
    // The flat table's selection is the page's own.
    selection_ = new TableSelection(
        *table_, [this] { return selectedPath_ ? rows_->rowOf(*selectedPath_) : std::nullopt; },
        [this](std::optional<int> row) { selectedPath_ = row ? rows_->keyAt(*row) : std::nullopt; });
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = table_->indexAt(point);
        // A click below the last row passes -1; makeTableMenu then returns an empty menu, which
        // showMenu discards.
        showMenu(makeTableMenu(index.isValid() ? index.row() : -1), table_->viewport()->mapToGlobal(point));
    });

    // A placeholder with empty texts, replaced by retranslate before the page is first shown.
    empty_ = new EmptyHint(QStringLiteral("power"), QString(), QString(), body_);
    body_->addWidget(empty_);
    qobject_cast<QVBoxLayout*>(layout())->addWidget(body_, 1);
}

void StartupView::retranslate() {
    title_->setText(q(StartupPresenter::title()));
    subtitle_->setText(q(StartupPresenter::subtitle()));
    search_->setPlaceholderText(q(StartupPresenter::searchPrompt()));
    picker_->setOptions({{StartupPresenter::byAppTitle(), byAppValue}, {StartupPresenter::flatListTitle(), flatValue}});
    picker_->setSelected(groupByApp_ ? byAppValue : flatValue);
    refresh_->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), Palette::color(Tint::secondary, palette())));
    refresh_->setToolTip(q(StartupPresenter::refreshHelp()));
    thirdParty_->setText(q(StartupPresenter::thirdPartyOnlyTitle()));
    running_->setText(q(StartupPresenter::runningOnlyTitle()));
    login_->setText(q(StartupPresenter::loginOnlyTitle()));
    note_->setText(q(StartupPresenter::reversibleNote()));
    // The empty state's texts are fixed when it is made, so a new language makes a new one.
    auto* oldEmpty = empty_;
    empty_ = new EmptyHint(QStringLiteral("power"), q(StartupPresenter::emptyTitle()),
                           q(StartupPresenter::emptyMessage()), body_);
    // The check must come before the swap: removing the current widget from the stack makes
    // another page current.
    const bool emptyShown = body_->currentWidget() == oldEmpty;
    // The new hint is added before the old one is removed, so the stack keeps at least one page.
    body_->addWidget(empty_);
    body_->removeWidget(oldEmpty);
    // deleteLater rather than delete, since this may run from inside a signal handler.
    oldEmpty->deleteLater();
    if (emptyShown) body_->setCurrentWidget(empty_);
    // The table's header texts follow the language, and rebuild redraws the count, the tree's rows
    // and the table rows in the new language.
    rows_->retranslate();
    rebuild();
}

// Reads back the label as last set by rebuild.
QString StartupView::countText() const { return count_->text(); }

bool StartupView::showsEmptyHint() const { return body_->currentWidget() == empty_; }

void StartupView::rebuild() {
    // The count shows the filtered number, not the size of the inventory.
    const auto filtered = StartupPresenter::filtered(model_.inspector().startupItems(), filter_);
    count_->setText(q(StartupPresenter::countText(filtered.size())));
    // The record swap runs inside the selection helper, which reads and writes the selection
    // through the path callbacks given at construction.
    selection_->refresh([&] { rows_->setRecords(filtered); });
    rebuildGroups(filtered);
    // The empty hint depends on the unfiltered inventory. Filters that match nothing show an empty
    // tree or table instead, not the hint.
    if (model_.inspector().startupItems().empty()) {
        body_->setCurrentWidget(empty_);
    } else {
        // The cast gives both branches of the conditional one type.
        body_->setCurrentWidget(groupByApp_ ? static_cast<QWidget*>(groups_) : table_);
    }
}

void StartupView::rebuildGroups(const std::vector<StartupItem>& filtered) {
    // The grouped list is small and changes only with the filters or a
    // reload; it is rebuilt, keeping the open groups and the scroll offset.
    // Its own openings and closings are not the user's.
    const int scroll = groups_->verticalScrollBar()->value();
    // With the tree's signals blocked, clear() and setExpanded below do not reach the
    // itemExpanded/itemCollapsed handlers, so expanded_ keeps only the user's choices.
    const QSignalBlocker quiet(groups_);
    groups_->clear();
    for (const auto& group : StartupPresenter::groups(filtered)) {
        auto* owner = new QTreeWidgetItem(groups_);
        owner->setData(0, pathRoleInTree, q(group.owner));
        auto* header = new StartupGroupHeader(StartupPresenter::header(group), groups_);
        // Each line takes its widget's preferred height plus 6 pixels.
        owner->setSizeHint(0, header->sizeHint() + QSize(0, 6));
        groups_->setItemWidget(owner, 0, header);
        for (const auto& item : group.items) {
            auto* line = new QTreeWidgetItem(owner);
            line->setData(0, pathRoleInTree, q(item.path));
            auto* row = new StartupItemRow(StartupPresenter::row(item), groups_);
            line->setSizeHint(0, row->sizeHint() + QSize(0, 6));
            groups_->setItemWidget(line, 0, row);
        }
        // Opened after its children exist; an owner not in expanded_ starts closed.
        owner->setExpanded(expanded_.count(group.owner) > 0);
    }
    // Restored after the refill. QScrollBar clamps the value if the new list is shorter.
    groups_->verticalScrollBar()->setValue(scroll);
}

QMenu* StartupView::makeItemMenu(const StartupItem& item) {
    auto* menu = new QMenu(this);
    for (const auto& entry : StartupMenuPresenter::menu(item)) {
        switch (entry.type) {
            // A note is shown as a disabled action, so it can be read but not triggered.
            case StartupMenuEntry::Type::note: menu->addAction(q(entry.title))->setEnabled(false); break;
            case StartupMenuEntry::Type::separator: menu->addSeparator(); break;
            case StartupMenuEntry::Type::request: {
                // Request entries carry the kind of change to ask for.
                const auto kind = *entry.kind;
                // The item is captured by value, so the action still has it after the inventory is
                // reloaded.
                menu->addAction(q(entry.title), this, [this, item, kind] { request(item, kind); });
                break;
            }
            case StartupMenuEntry::Type::reveal: {
                // The action copies the services pointer and the path, so it does not read the
                // view's fields when it runs. With no services set, nothing happens.
                auto desktop = desktop_;
                const std::string path = item.path;
                menu->addAction(q(entry.title), this, [desktop, path] {
                    if (desktop) desktop->revealFile(path);
                });
                break;
            }
            case StartupMenuEntry::Type::copyLabel: {
                auto desktop = desktop_;
                const std::string label = item.label;
                menu->addAction(q(entry.title), this, [desktop, label] {
                    if (desktop) desktop->copyText(label);
                });
                break;
            }
        }
    }
    return menu;
}

QMenu* StartupView::makeTableMenu(int row) {
    // keyAt maps the row to the item's path; an invalid row or an unknown path makes an empty
    // menu.
    const auto* item = StartupPresenter::item(model_.inspector().startupItems(), rows_->keyAt(row));
    if (item == nullptr) return new QMenu(this);
    return makeItemMenu(*item);
}

void StartupView::showMenu(QMenu* menu, const QPoint& globalPosition) {
    if (menu->isEmpty()) {
        // Nothing to offer: no menu opens.
        delete menu;
        return;
    }
    // A shown menu deletes itself when it closes, so the caller does not have to track it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void StartupView::request(const StartupItem& item, PendingStartupAction::Kind kind) {
    // A new request replaces an open alert. It is disconnected first, so its finished signal
    // cannot run confirm or clear the new pending_.
    if (alert_) {
        alert_->disconnect(this);
        alert_->close();
        alert_->deleteLater();
        alert_ = nullptr;
    }
    // pending_ holds the change until the alert finishes; confirm reads it from there.
    pending_ = StartupMenuPresenter::request(item, kind);
    const auto text = StartupMenuPresenter::confirmation(*pending_);
    alert_ = new QMessageBox(this);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setIcon(text.destructive ? QMessageBox::Warning : QMessageBox::Question);
    alert_->setText(q(text.title));
    alert_->setInformativeText(q(text.message));
    // The message names the item: drawn as typed, never as markup.
    showPlainTexts(*alert_);
    auto* confirmButton =
        alert_->addButton(q(text.confirmTitle), text.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    auto* cancelButton = alert_->addButton(QMessageBox::Cancel);
    cancelButton->setText(q(text.cancelTitle));
    // Cancel is the safe answer of a change that stops or disables something.
    alert_->setDefaultButton(text.destructive ? cancelButton : qobject_cast<QPushButton*>(confirmButton));
    alert_->setEscapeButton(cancelButton);
    // confirmation() reports null from the moment the alert finishes. Cancel, Escape or closing
    // the alert clears pending_ without acting, and confirm runs before the reset because it reads
    // pending_.
    connect(alert_, &QMessageBox::finished, this, [this, confirmButton] {
        QMessageBox* alert = alert_;
        alert_ = nullptr;
        const bool confirmed = alert != nullptr && alert->clickedButton() == confirmButton;
        if (confirmed) confirm();
        pending_.reset();
        if (alert) alert->deleteLater();
    });
    // open() does not block; the answer arrives through finished.
    alert_->open();
}

void StartupView::confirm() {
    if (!pending_) return;
    // A copy of the item, so each action gets its own value independent of pending_.
    const StartupItem item = pending_->item;
    switch (pending_->kind) {
        case PendingStartupAction::Kind::disable: model_.actions().disableStartupItem(item); break;
        case PendingStartupAction::Kind::enable: model_.actions().enableStartupItem(item); break;
        case PendingStartupAction::Kind::quit: model_.actions().quitStartupItem(item); break;
        case PendingStartupAction::Kind::disableAndQuit: model_.actions().disableAndQuitStartupItem(item); break;
    }
}

void StartupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    InspectorState& inspector = model_.inspector();
    // The presenter decides from the last load time and the monotonic clock whether showing the
    // page should reload.
    if (StartupPresenter::loadsWhenShown(inspector.startupLoadedAt(), inspector.monotonicSeconds())) {
        inspector.loadStartupItems();
    }
}

}  // namespace quarn
