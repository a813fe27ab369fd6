/*
 * Tests NoteSheetState, the edit state behind a process's note sheet. Saving is allowed only after
 * noteLoaded answers, and a stored answer, even an empty one, replaces what was typed before it.
 * saveEnded takes an optional error: with an error it returns false and keeps the text and the
 * failure message, and with none it returns true and clears the failure.
 */
#include <gtest/gtest.h>

#include "app/present/process/NoteSheetState.h"
#include "kit/text/L10n.h"
#include "app/present/common/ProcessTestRecords.h"

namespace quarn {
namespace {

// Each row uses a fresh state, because canSave must be false before the load answer arrives and
// true after it.
TEST(NoteSheetStateTest, LoadTable) {
    struct Case {
        const char* name;
        std::optional<std::string> typed;   // typed before the answer
        std::optional<std::string> stored;  // the model's answer
        std::string text;
    };
    const Case cases[] = {
        {"no note", std::nullopt, std::nullopt, ""},
        {"stored note", std::nullopt, "restarts nightly", "restarts nightly"},
        {"stored note replaces typing", "draft", "restarts nightly", "restarts nightly"},
        {"no note keeps typing", "draft", std::nullopt, "draft"},
        {"empty stored note", "draft", "", ""},
    };
    for (const auto& c : cases) {
        NoteSheetState state;
        EXPECT_FALSE(state.canSave()) << c.name;
        // Editing before noteLoaded stands for typing done while the stored note is still being
        // read.
        if (c.typed) state.edit(*c.typed);
        state.noteLoaded(c.stored);
        EXPECT_TRUE(state.canSave()) << c.name;
        EXPECT_EQ(state.text(), c.text) << c.name;
    }
}

TEST(NoteSheetStateTest, AFailedSaveKeepsTheSheetAndItsTextAndSaysWhy) {
    NoteSheetState state;
    state.noteLoaded(std::nullopt);
    state.edit("restarts nightly");
    // A failed save returns false and leaves the text as typed, so the user can try again.
    EXPECT_FALSE(state.saveEnded(std::string("Save failed: database is locked")));
    EXPECT_EQ(state.failure(), std::optional<std::string>("Save failed: database is locked"));
    EXPECT_EQ(state.text(), "restarts nightly");
    EXPECT_TRUE(state.canSave());
    // A later save with no error returns true and clears the message left by the failure.
    EXPECT_TRUE(state.saveEnded(std::nullopt));
    EXPECT_EQ(state.failure(), std::nullopt);
}

// This test has no fixture, so it sets English itself before comparing the fixed texts.
TEST(NoteSheetStateTest, Texts) {
    L10n::setLanguage(AppLanguage::english, false);
    EXPECT_EQ(NoteSheetState::title(test::process(7, "nginx")), "Note for nginx");
    EXPECT_EQ(NoteSheetState::saveText(), "Save");
    EXPECT_EQ(NoteSheetState::cancelText(), "Cancel");
}

}  // namespace
}  // namespace quarn
