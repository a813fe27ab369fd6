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

#include "app/present/InspectorPaneState.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/analysis/AppGroup.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace quarn {

class AppModel;
class GroupDetailView;
class RosterTable;
class RosterTableModel;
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

    bool isInspectorOpen() const { return pane_.isOpen(); }
    const std::optional<AppGroup>& quitTarget() const { return quitTarget_; }
    QLineEdit* searchField() const { return search_; }
    RosterTable* table() const { return table_; }
    RosterTableModel* tableModel() const { return rows_; }
    GroupDetailView* inspector() const;
    QWidget* inspectorPane() const { return paneWidget_; }
    QSplitter* splitter() const { return splitter_; }
    QMessageBox* quitConfirmation() const;
    QLabel* updatedLabel() const;

    static constexpr int inspectorMinWidth = 320;
    static constexpr int inspectorIdealWidth = 380;
    static constexpr int inspectorMaxWidth = 520;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void retranslate();
    void refreshRows();
    void refreshStatus();
    void refreshVerdict();
    void refreshInspector();
    void showModelSelection();
    void selectionChangedInModel();
    void userSelected();
    void applyPane();
    void showContextMenu(const QPoint& pos);

    AppModel& model_;
    ProcessViewServices services_;
    std::string query_;
    InspectorPaneState pane_;
    std::optional<AppGroup> quitTarget_;  // the copy taken when the quit was requested
    bool syncingSelection_ = false;       // the page, not the user, is changing the table's selection
    bool paneSized_ = false;              // the pane got its ideal width once

    QLineEdit* search_ = nullptr;
    QToolButton* deepScan_ = nullptr;
    TintedLabel* updated_ = nullptr;
    VerdictCard* verdict_ = nullptr;
    RosterTable* table_ = nullptr;
    RosterTableModel* rows_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* paneWidget_ = nullptr;
    QStackedWidget* paneStack_ = nullptr;
    TintedLabel* placeholder_ = nullptr;
    QPointer<GroupDetailView> detail_;
    QPointer<QMessageBox> quitAlert_;
};

}  // namespace quarn
