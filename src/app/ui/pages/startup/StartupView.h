// The startup page: every startup item the model's scan found, with
// its owner, whether it runs, starts at login or is disabled; grouped by
// owner or as one flat table, narrowed by a search and three filters. Each
// item's menu asks for a change, confirmed in an alert and carried out by
// the model, which reports it in a toast and reloads the inventory.
#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/present/startup/StartupMenuPresenter.h"
#include "app/present/startup/StartupPresenter.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarn {

class AppModel;
class DesktopServices;
class EmptyHint;
class PageTable;
class StartupTableModel;
class TableSelection;
class TintedLabel;
class WindowPicker;

class StartupView : public QWidget {
    Q_OBJECT

public:
    explicit StartupView(AppModel& model, QWidget* parent = nullptr);
    StartupView(AppModel& model, std::shared_ptr<DesktopServices> desktop, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QCheckBox* thirdPartyBox() const { return thirdParty_; }
    QCheckBox* runningBox() const { return running_; }
    QCheckBox* loginBox() const { return login_; }
    WindowPicker* layoutPicker() const { return picker_; }
    QTreeWidget* groupList() const { return groups_; }
    PageTable* table() const { return table_; }
    StartupTableModel* tableModel() const { return rows_; }
    QString countText() const;
    bool groupedByApp() const { return groupByApp_; }
    bool showsEmptyHint() const;
    const std::set<std::string>& expandedOwners() const { return expanded_; }
    const std::optional<std::string>& selectedPath() const { return selectedPath_; }
    const std::optional<PendingStartupAction>& pending() const { return pending_; }
    // The alert of the pending action; null when none is shown.
    QMessageBox* confirmation() const { return alert_; }

    // The menu of an item (built afresh; the caller owns it).
    QMenu* makeItemMenu(const StartupItem& item);
    // The flat table's menu for the row at `row` (-1: no row): the item's
    // menu when its path names an item of the inventory, else an empty menu.
    QMenu* makeTableMenu(int row);
    // Records a request and shows its confirmation.
    void request(const StartupItem& item, PendingStartupAction::Kind kind);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void buildBody();
    void retranslate();
    void rebuild();
    void rebuildGroups(const std::vector<StartupItem>& filtered);
    void showMenu(QMenu* menu, const QPoint& globalPosition);
    void confirm();

    AppModel& model_;
    std::shared_ptr<DesktopServices> desktop_;
    StartupFilter filter_;
    bool groupByApp_ = true;
    std::set<std::string> expanded_;
    std::optional<std::string> selectedPath_;
    std::optional<PendingStartupAction> pending_;

    TintedLabel* title_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    WindowPicker* picker_ = nullptr;
    TintedLabel* count_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QCheckBox* thirdParty_ = nullptr;
    QCheckBox* running_ = nullptr;
    QCheckBox* login_ = nullptr;
    TintedLabel* note_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QTreeWidget* groups_ = nullptr;
    PageTable* table_ = nullptr;
    StartupTableModel* rows_ = nullptr;
    TableSelection* selection_ = nullptr;
    EmptyHint* empty_ = nullptr;
    QMessageBox* alert_ = nullptr;
};

}  // namespace quarn
