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
#include <vector>

#include "app/present/now/GroupDetailPresenter.h"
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
    void act(ProcessAction action, const EnrichedProcess& process);

    QListView* processList() const { return list_; }
    ProcessListModel* processModel() const { return rows_; }
    // The menu of the process in `row` as it is now (null for no such row);
    // its entries act on that copy even after the list changed.
    QMenu* makeRowMenu(int row);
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
    QPointer<NoteSheet> noteSheet_;
    QPointer<ProcessDetailView> detailSheet_;
};

}  // namespace quarn
