// The sheet in which the user writes a note on one process: loads the
// stored note through the model, saves through the model, then closes. A
// save that fails keeps the sheet open with the text and says why.
#pragma once

#include <QDialog>

#include "app/present/process/NoteSheetState.h"
#include "kit/model/EnrichedProcess.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quarn {

class AppModel;

class NoteSheet final : public QDialog {
    Q_OBJECT

public:
    // Window-modal over `parent`; deletes itself when closed. Call open().
    NoteSheet(AppModel& model, EnrichedProcess process, QWidget* parent);

    const EnrichedProcess& process() const { return process_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* saveButton() const { return save_; }
    // Why the last save failed; hidden until one does.
    QLabel* failureLabel() const { return failure_; }

private:
    void noteLoaded(const std::optional<std::string>& note);
    void save();
    void saveEnded(const std::optional<std::string>& failure);

    AppModel& model_;
    EnrichedProcess process_;
    NoteSheetState state_;
    QPlainTextEdit* editor_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* failure_ = nullptr;
};

}  // namespace quarn
