// The process detail sheet draws each value on the line of its label, from
// whichever page it is opened (the tree page has no style sheet above it,
// the roster's inspector has one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/present/process/ProcessDetailPresenter.h"
#include "app/ui/pages/process/ProcessDetailView.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

EnrichedProcess longPathProcess() {
    EnrichedProcess p;
    p.sample.key = {4321, 1'700'000'000};
    p.sample.ppid = 1;
    p.sample.name = "helper";
    p.sample.path = "/usr/lib/x86_64-linux-gnu/some-vendor/a-rather-long-folder-name/libexec/helper-program-name";
    // 20 << 20 is 20 × 1,048,576 bytes, a 20 MiB footprint.
    p.sample.footprint = 20 << 20;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::app;
    p.attribution.key = "org.example.Helper.desktop";
    p.attribution.display = "Helper";
    return p;
}

// The first row of `label` (in the dialog's coordinates) that holds ink.
int inkTop(QLabel& label, QWidget& dialog) {
    // The label is grabbed as drawn, so its margins, alignment and style sheet all count toward
    // where the ink starts.
    const QImage image = label.grab().toImage();
    // The bottom-right pixel is taken as the background, which holds only while that corner
    // carries no text.
    const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A summed channel difference above 120 counts as ink, so faint anti-aliased edges are
            // skipped; a pixel 40 off in each channel sums to exactly 120 and is not counted.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 120) {
                // Mapping into the dialog's coordinates lets a key and a value that sit in
                // different parent widgets be compared.
                return label.mapTo(&dialog, QPoint(0, y)).y();
            }
        }
    }
    // A label with no ink gives -1, so the comparison against its partner's real row then fails.
    return -1;
}

// Only an exact text match counts, and the first found wins; nullptr when none matches.
QLabel* labelWithText(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

TEST(ProcessDetailViewTest, ValuesSitOnTheLineOfTheirLabels) {
    L10n::setLanguage(AppLanguage::english, false);
    FakeModelServices fakes;
    AppModel model(fakes.services());
    // The same check runs twice, because a style sheet on an ancestor changes how the sheet's
    // labels are styled and laid out.
    for (const bool styledParent : {false, true}) {
        SCOPED_TRACE(styledParent ? "opened below a style sheet" : "opened from the tree page");
        QWidget page;
        if (styledParent) page.setStyleSheet(QStringLiteral("QSplitter::handle { background: gray; }"));
        page.resize(900, 700);
        page.show();
        ProcessViewServices services;
        // A fixed clock and date formatter make the Started value a known string to search for.
        services.now = [] { return 1'700'000'100.0; };
        services.dateAndTime = [](int64_t) { return std::string("Nov 14, 2023 22:13"); };
        auto* sheet = new ProcessDetailView(model, longPathProcess(), services, &page);
        sheet->show();
        // Events are processed so the layout is settled before any label is grabbed.
        QApplication::processEvents();
        const std::pair<const char*, QString> rows[] = {
            {"Started", "Nov 14, 2023 22:13"},
            {"Path", QString::fromStdString(*longPathProcess().sample.path)},
            {"PID", "4321"},
        };
        for (const auto& [key, value] : rows) {
            QLabel* label = labelWithText(*sheet, key);
            QLabel* shown = labelWithText(*sheet, value);
            ASSERT_NE(label, nullptr) << key;
            ASSERT_NE(shown, nullptr) << key;
            // Two pixels of slack allow for differing font metrics between the key and value
            // labels.
            EXPECT_LE(std::abs(inkTop(*label, *sheet) - inkTop(*shown, *sheet)), 2) << key;
            // and the row is as tall as its text, no taller.
            EXPECT_LE(shown->height(), shown->heightForWidth(shown->width()) + 1) << key;
        }
        // Deleting the sheet here removes it before the next pass builds a new page and sheet.
        delete sheet;
    }
    model.shutdown(std::chrono::milliseconds(0));
}

// Answers at once with the facts it was given.
class FixedFacts final : public ProcessFactsPort {
public:
    explicit FixedFacts(ProcessFacts facts) : facts_(std::move(facts)) {}
    // The result callback runs inside load, so the facts are present as soon as the sheet asks for
    // them.
    void load(int32_t, QObject*, Result result) override { result(facts_); }

private:
    ProcessFacts facts_;
};

// A command line of 14 arguments of 130 KB is drawn as the presenter's
// bounded part, wrapped inside the sheet's width rather than running past
// it, in a box that scrolls, with the note that "Copy summary" holds it all;
// a 30 KB one is drawn whole, without the note.
TEST(ProcessDetailViewTest, AHugeCommandLineIsDrawnBoundedAndWrapped) {
    L10n::setLanguage(AppLanguage::english, false);
    FakeModelServices fakes;
    AppModel model(fakes.services());
    std::vector<std::string> huge{"/usr/bin/sleep"};
    // Fourteen arguments of 130,000 bytes come to 1,820,000 bytes before the program path is
    // added.
    for (int i = 0; i < 14; ++i) huge.push_back(std::string(130'000, 'a'));
    std::string classPath;
    while (classPath.size() < 30'000) classPath += "/usr/share/java/library-" + std::to_string(classPath.size()) + ".jar:";
    const std::vector<std::string> java{"/usr/bin/java", "-cp", classPath, "org.example.Main"};
    for (const auto& arguments : {huge, java}) {
        const std::string whole = ProcessDetailPresenter::shellJoined(arguments);
        // Which case applies comes from the presenter's own limit, not a hard-coded expectation.
        const bool cut = whole.size() > ProcessDetailPresenter::commandByteLimit;
        SCOPED_TRACE(cut ? "cut" : "whole");
        ProcessViewServices services;
        services.now = [] { return 1'700'000'100.0; };
        services.facts = std::make_shared<FixedFacts>(ProcessFacts::make(arguments, "/tmp", {}, 1));
        ProcessDetailView sheet(model, longPathProcess(), services, nullptr);
        sheet.show();
        QApplication::processEvents();
        auto* command = sheet.findChild<QTextEdit*>(QStringLiteral("commandLine"));
        ASSERT_NE(command, nullptr);
        // Both cases expect boundedCommand of the joined text; for the shorter one, the cut flag
        // is expected to be false.
        EXPECT_EQ(command->toPlainText().toStdString(), ProcessDetailPresenter::boundedCommand(whole));
        EXPECT_GT(command->toPlainText().size(), 30'000) << "far more than a screenful";
        EXPECT_LE(command->mapTo(&sheet, QPoint(command->width(), 0)).x(), sheet.width());
        // A document no wider than the viewport, with one pixel of slack, means the text wraps
        // rather than scrolling sideways.
        EXPECT_LE(command->document()->size().width(), command->viewport()->width() + 1);
        EXPECT_GT(command->height(), 10 * command->fontMetrics().lineSpacing());
        // Between ten lines tall and half the sheet's height: a bounded box whose vertical scroll
        // bar carries the rest.
        EXPECT_LT(command->height(), sheet.height() / 2) << "a box that scrolls, not the whole text";
        EXPECT_TRUE(command->verticalScrollBar()->isVisible());
        EXPECT_GT(command->verticalScrollBar()->maximum(), 0);
        auto* note = sheet.findChild<QLabel*>(QStringLiteral("commandCut"));
        // The note exists exactly when the text was cut.
        EXPECT_EQ(note != nullptr, cut);
        if (note) {
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().contains(QStringLiteral("\"Copy summary\"")));
        }
        // The summary always holds the full joined command, cut or not.
        EXPECT_NE(sheet.summary().find("\ncmd: " + whole), std::string::npos);
    }
    model.shutdown(std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace quarn
