// The sheet with everything known about one process: identity, live usage
// of the snapshot it was opened with, command line and working directory,
// parent and children (following the live model), open files and evidence.
// The four per-process readings run once, off the GUI thread; an answer
// that arrives after the sheet asked again or closed is dropped.
#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

#include "app/present/process/LatestRequest.h"
#include "app/present/process/ProcessDetailPresenter.h"
#include "app/ui/pages/process/ProcessViewServices.h"
#include "kit/model/EnrichedProcess.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quarn {

class AppModel;
class NoteSheet;

class ProcessDetailView final : public QDialog {
    Q_OBJECT

public:
    // Window-modal over `parent`; deletes itself when closed. Call open().
    ProcessDetailView(AppModel& model, EnrichedProcess process, ProcessViewServices services, QWidget* parent);

    const EnrichedProcess& process() const { return process_; }
    const std::optional<ProcessFacts>& loaded() const { return loaded_; }
    // Starts the readings; the constructor does it once. A later call makes
    // an answer still outstanding stale.
    void load();
    // The summary as "Copy summary" puts it on the clipboard.
    std::string summary() const;
    NoteSheet* noteSheet() const;

private:
    void build();
    void render();
    void renderRelationships();
    void copySummary();
    void openNote();
    ProcessDetailContext context() const;

    AppModel& model_;
    EnrichedProcess process_;  // the snapshot; never replaced while open
    ProcessViewServices services_;
    std::optional<ProcessFacts> loaded_;
    LatestRequest requests_;
    QPointer<NoteSheet> noteSheet_;

    QVBoxLayout* sections_ = nullptr;        // the scrolling column
    QWidget* content_ = nullptr;             // everything below the header, rebuilt on load
    QWidget* relationships_ = nullptr;       // the Relationships card's content, rebuilt per sample
};

}  // namespace quarn
