/*
 * Supplies the note sheet's fixed texts and updates its state from the model's answers: noteLoaded
 * marks the lookup answered, which enables saving, and saveEnded records any failure and decides
 * whether the sheet closes.
 */
#include "app/present/process/NoteSheetState.h"

#include "app/present/common/OutsideText.h"
#include "kit/text/L10n.h"

namespace quarn {

std::string NoteSheetState::title(const EnrichedProcess& process) {
    return T("Note for %@", outside_text::line(process.sample.name));
}

std::string NoteSheetState::hint() {
    return T("Your own note, shown in the process details. Kept by name after the process exits.");
}

std::string NoteSheetState::cancelText() { return T("Cancel"); }
std::string NoteSheetState::saveText() { return T("Save"); }

bool NoteSheetState::saveEnded(const std::optional<std::string>& failure) {
    // Storing an absent failure clears the previous one after a kept save.
    failure_ = failure;
    return !failure_;
}

void NoteSheetState::noteLoaded(const std::optional<std::string>& note) {
    // An absent note leaves the typed text.
    if (note) text_ = *note;
    loaded_ = true;
}

}  // namespace quarn
