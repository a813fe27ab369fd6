// The process roster page: the memory verdict over a table of app groups,
// a search over group and process names, "Deep scan" and the time of the
// latest sample above, and the group inspector at the trailing side. The
// selection lives in the model (the tray panel writes it too); the page
// keeps only its search text, whether the inspector is open, and the
// pending quit confirmation with a copy of its group.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/analysis/AppGroup.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QSplitter;
class QToolButton;

namespace quarn {

class AppModel;
class GroupDetailView;
class InspectorPane;
class PageTable;
class RosterTableModel;
class TableSelection;
class TintedLabel;
class VerdictCard;

class NowView final : public QWidget {
    Q_OBJECT

public:
    NowView(AppModel& model, QWidget* parent = nullptr);
    NowView(AppModel& model, ProcessViewServices services, QWidget* parent = nullptr);

    // The quit request of the context menu and of the inspector's button.
    void requestQuit(const AppGroup& group);
    // The context menu for a point of the table's viewport; null when no
    // row is under it. The caller shows it (or a test reads it).
    QMenu* makeContextMenu(const QPoint& viewportPos);

    bool isInspectorOpen() const;
    const std::optional<AppGroup>& quitTarget() const { return quitTarget_; }
    QLineEdit* searchField() const { return search_; }
    PageTable* table() const { return table_; }
    RosterTableModel* tableModel() const { return rows_; }
    GroupDetailView* inspector() const;
    InspectorPane* inspectorPane() const { return pane_; }
    QSplitter* splitter() const { return splitter_; }
    QMessageBox* quitConfirmation() const;
    QLabel* updatedLabel() const;
    VerdictCard* verdictCard() const { return verdict_; }

private:
    void build();
    void retranslate();
    void refreshRows();
    void refreshStatus();
    void scheduleVerdict();
    void refreshVerdict();
    void refreshInspector();
    void selectionChangedInModel();
    void showContextMenu(const QPoint& pos);

    AppModel& model_;
    ProcessViewServices services_;
    std::string query_;
    std::optional<AppGroup> quitTarget_;  // the copy taken when the quit was requested
    bool verdictPending_ = false;         // a card refresh is queued behind the current publish

    QLineEdit* search_ = nullptr;
    QToolButton* deepScan_ = nullptr;
    TintedLabel* updated_ = nullptr;
    VerdictCard* verdict_ = nullptr;
    PageTable* table_ = nullptr;
    RosterTableModel* rows_ = nullptr;
    TableSelection* selection_ = nullptr;
    QSplitter* splitter_ = nullptr;
    InspectorPane* pane_ = nullptr;
    QPointer<QMessageBox> quitAlert_;
};

}  // namespace quarn
