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

#include <optional>
#include <string>

#include "app/present/process/LatestRequest.h"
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

    // Opens the menu of the row under a point of the tree's viewport,
    // holding a copy of that row's process (nothing when no row is there).
    // The menu acts without asking, so its restart entry names what the
    // restart does; for a process that may be a service's main process
    // the service's manager is asked first, off the window's thread, and
    // the menu opens with its answer. A later menu drops an answer still
    // on its way.
    void openContextMenu(const QPoint& viewportPos);
    // The menu last opened, while it is open.
    QMenu* contextMenu() const;
    // `service`: the service a restart of the process restarts, as its
    // manager confirmed it; absent: the restart restarts no service.
    void act(ProcessAction action, const EnrichedProcess& process,
             const std::optional<std::string>& service = std::nullopt);

    QTreeView* tree() const { return tree_; }
    ProcessTreeModel* treeModel() const { return rows_; }
    QLineEdit* searchField() const { return search_; }
    ProcessDetailView* detailSheet() const;

private:
    void build();
    void retranslate();
    void refresh();
    QMenu* makeContextMenu(const EnrichedProcess& process, const std::optional<std::string>& service);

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
    QPointer<QMenu> menu_;
    LatestRequest menuRequests_;  // the menu waiting for the service's manager
};

}  // namespace quarn
