// The process tree page: every process of the latest live sample under its
// parent, a search that keeps the matches and their ancestors, and a row
// menu that pauses, resumes, restarts or stops at once (no confirmation),
// reveals the executable, copies the PID or opens the detail sheet. Each
// sample changes only the rows of what changed in it (a search's tree is
// merged in), so expanded rows, the selection and the scroll position stay
// where the user left them.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/model/EnrichedProcess.h"

class QLineEdit;
class QMenu;
class QTreeView;

namespace quarn {

class AppModel;
class ProcessDetailView;
class ProcessTreeModel;
class TintedLabel;
enum class ProcessAction;

class HierarchyView final : public QWidget {
    Q_OBJECT

public:
    explicit HierarchyView(AppModel& model, QWidget* parent = nullptr);
    HierarchyView(AppModel& model, ProcessViewServices services, QWidget* parent = nullptr);

    // The menu of the row under a point of the tree's viewport, holding a
    // copy of that row's process; null when no row is there. The caller
    // shows it (or a test reads it).
    QMenu* makeContextMenu(const QPoint& viewportPos);
    void act(ProcessAction action, const EnrichedProcess& process);

    QTreeView* tree() const { return tree_; }
    ProcessTreeModel* treeModel() const { return rows_; }
    QLineEdit* searchField() const { return search_; }
    ProcessDetailView* detailSheet() const;

private:
    void build();
    void retranslate();
    void refresh();
    void showContextMenu(const QPoint& pos);

    AppModel& model_;
    ProcessViewServices services_;
    std::string query_;  // the search text, not trimmed
    ProcessTreeModel* rows_ = nullptr;
    QTreeView* tree_ = nullptr;
    QLineEdit* search_ = nullptr;
    TintedLabel* title_ = nullptr;
    TintedLabel* subtitle_ = nullptr;
    TintedLabel* count_ = nullptr;
    QPointer<ProcessDetailView> detailSheet_;
};

}  // namespace quarn
