// The note sheet over a model whose store refuses the save (a busy
// database): the sheet stays open with the typed text and says why; once a
// save is kept it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/pages/process/NoteSheet.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

EnrichedProcess nginx() {
    EnrichedProcess p;
    p.sample.key = {812, 1'700'000'000};
    p.sample.name = "nginx";
    p.attribution.display = "nginx";
    return p;
}

class NoteSheetTest : public testing::Test {
protected:
    void SetUp() override {
        L10n::setLanguage(AppLanguage::english, false);
        model = std::make_unique<AppModel>(fakes.services());
        host.resize(600, 400);
        host.show();
    }
    void TearDown() override {
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    void settle() {
        fakes.settle();
        QApplication::processEvents();
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    QWidget host;
};

TEST_F(NoteSheetTest, AFailedSaveKeepsTheSheetOpenWithTheTextAndSaysWhy) {
    fakes.store->failureMessage = "database is locked";
    fakes.store->failing = {"saveNote"};
    QPointer<NoteSheet> sheet = new NoteSheet(*model, nginx(), &host);
    sheet->open();
    settle();
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->failureLabel()->isVisible());

    sheet->editor()->setPlainText("restarts nightly");
    sheet->saveButton()->click();
    settle();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->editor()->toPlainText(), "restarts nightly");
    EXPECT_TRUE(sheet->failureLabel()->isVisible());
    EXPECT_TRUE(sheet->failureLabel()->text().startsWith("Save failed: "));
    EXPECT_TRUE(sheet->failureLabel()->text().contains("database is locked"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());

    // The database answers again: the same text is kept and the sheet closes.
    fakes.store->failing.clear();
    sheet->saveButton()->click();
    settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sheet);
    ASSERT_EQ(fakes.store->notes.count("name:nginx"), 1u);
    EXPECT_EQ(fakes.store->notes["name:nginx"].body, "restarts nightly");
}

}  // namespace
}  // namespace quarn
