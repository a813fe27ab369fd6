// The roster page's inspector for one app group: name, kind and "Quit app";
// four chips; the built-in fact; the bundle path; the evidence; and the list
// of its processes (one item view, drawn by a delegate, however many there
// are), whose menus stop or restart a process after a confirmation, or open
// the note or detail sheet. The page builds a new one for every newly
// selected group and hands it each newer copy of the same group; the
// confirmation and sheets it opened go with it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/present/now/GroupDetailPresenter.h"
#include "app/present/process/LatestRequest.h"
#include "app/present/process/ProcessMenu.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/analysis/AppGroup.h"

class QLabel;
class QListView;
class QMenu;
class QMessageBox;
class QToolButton;

namespace quarn {

class AppModel;
class EvidenceList;
class KindBadge;
class MetricChip;
class NoteSheet;
class ProcessDetailView;
class ProcessListModel;
class TintedLabel;

class GroupDetailView final : public QWidget {
    Q_OBJECT

public:
    GroupDetailView(AppModel& model, const AppGroup& group, ProcessViewServices services,
                    std::function<void()> onQuitAll, QWidget* parent = nullptr);

    // The newer copy of the same group, after a live sample.
    void setGroup(const AppGroup& group);
    const AppGroup& group() const { return group_; }

    // What a process row's menu does; public so tests can choose entries.
    // `answer`: what a restart of the process does to its service, as the
    // service's manager answered when the menu opened (the restart itself
    // asks again).
    void act(ProcessAction action, const EnrichedProcess& process, const ServiceRestart& answer = {});

    QListView* processList() const { return list_; }
    ProcessListModel* processModel() const { return rows_; }
    // Opens the menu of the process in `row` as it is now at `globalPos`
    // (nothing for no such row), once it is known whether a restart of it
    // restarts a service (the service's manager is asked first, off the
    // window's thread, for a process that may be one's main process); its
    // entries act on that copy even after the list changed. A later menu
    // or a closed pane drops an answer still on its way.
    void openRowMenu(int row, const QPoint& globalPos);
    // The menu last opened, while it is open.
    QMenu* rowMenu() const;
    QToolButton* quitButton() const { return quit_; }
    QMessageBox* confirmation() const;
    NoteSheet* noteSheet() const;
    ProcessDetailView* detailSheet() const;

private:
    void build();
    void render();

    AppModel& model_;
    AppGroup group_;
    ProcessViewServices services_;
    std::function<void()> onQuitAll_;

    TintedLabel* name_ = nullptr;
    KindBadge* badge_ = nullptr;
    QToolButton* quit_ = nullptr;
    std::vector<MetricChip*> chips_;
    TintedLabel* fact_ = nullptr;
    TintedLabel* path_ = nullptr;
    EvidenceList* evidence_ = nullptr;
    TintedLabel* heading_ = nullptr;
    QListView* list_ = nullptr;
    ProcessListModel* rows_ = nullptr;

    QPointer<QMessageBox> confirm_;
    QPointer<QMenu> rowMenu_;
    LatestRequest menuRequests_;  // the row menu waiting for the service's manager
    QPointer<NoteSheet> noteSheet_;
    QPointer<ProcessDetailView> detailSheet_;
};

}  // namespace quarn
