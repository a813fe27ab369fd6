// The roster page's inspector for one app group: name, kind and "Quit app";
// four chips; the built-in fact; the bundle path; the evidence; and one
// ProcessRow per process, whose menus stop or restart a process after a
// confirmation, or open the note or detail sheet. The page builds a new
// one for every newly selected group and hands it each newer copy of the
// same group; the confirmation and sheets it opened go with it.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/present/GroupInspectorPresenter.h"
#include "app/present/ProcessMenu.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/analysis/AppGroup.h"

class QLabel;
class QMessageBox;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace quarn {

class AppModel;
class EvidenceList;
class KindBadge;
class MetricChip;
class NoteSheet;
class ProcessDetailView;
class ProcessRow;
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

    const std::vector<ProcessRow*>& rows() const { return rows_; }
    QToolButton* quitButton() const { return quit_; }
    QMessageBox* confirmation() const;
    NoteSheet* noteSheet() const;
    ProcessDetailView* detailSheet() const;
    QScrollArea* scrollArea() const { return scroll_; }

private:
    void build();
    void render();
    void syncRows(double now);

    AppModel& model_;
    AppGroup group_;
    ProcessViewServices services_;
    std::function<void()> onQuitAll_;

    QScrollArea* scroll_ = nullptr;
    TintedLabel* name_ = nullptr;
    KindBadge* badge_ = nullptr;
    QToolButton* quit_ = nullptr;
    std::vector<MetricChip*> chips_;
    TintedLabel* fact_ = nullptr;
    TintedLabel* path_ = nullptr;
    EvidenceList* evidence_ = nullptr;
    TintedLabel* heading_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<ProcessRow*> rows_;

    QPointer<QMessageBox> confirm_;
    QPointer<NoteSheet> noteSheet_;
    QPointer<ProcessDetailView> detailSheet_;
};

}  // namespace quarn
