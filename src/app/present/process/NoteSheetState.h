// The note sheet's texts and state: the editor's text, and whether the
// stored note has been asked for ("Save" waits for that answer, so a late
// answer never overwrites a note the user already saved).
#pragma once

#include <optional>
#include <string>

#include "kit/model/EnrichedProcess.h"

namespace quarn {

class NoteSheetState {
public:
    static std::string title(const EnrichedProcess& process);  // "Note for %@"
    static std::string hint();
    static std::string cancelText();
    static std::string saveText();

    const std::string& text() const { return text_; }
    bool isLoaded() const { return loaded_; }
    bool canSave() const { return loaded_; }

    // The user edited the text.
    void edit(std::string text) { text_ = std::move(text); }
    // The model's answer: a stored note replaces what was typed meanwhile;
    // none leaves the text as it is. Either way "Save" becomes possible.
    void noteLoaded(const std::optional<std::string>& note);
    // A save ended. Kept: the sheet may close. Not kept: the sheet stays
    // open with the text as typed and shows why, until the next save.
    // Returns whether the sheet closes.
    bool saveEnded(const std::optional<std::string>& failure);
    // Why the last save failed; absent after a kept save or before any.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    std::string text_;     // the editor's contents
    bool loaded_ = false;  // the model answered the note lookup
    std::optional<std::string> failure_;
};

}  // namespace quarn
