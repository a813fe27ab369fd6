// What only the board's widgets show: cards are kept by finding id across
// scans (an expanded card stays expanded, the scroll position stays), the
// empty state replaces the cards, and a batch alert keeps its list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/LiveState.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/ui/components/EmptyHint.h"
#include "app/ui/pages/suspicious/SuspicionCard.h"
#include "app/ui/pages/suspicious/SuspiciousView.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"
#include "app/testlib/PaintCounter.h"

namespace quarn {
namespace {

// Builds one process with fixed test values: the given pid paired with start time 1'700'000'000 as
// its key, the given ppid and name, and a footprint of 1 << 20 bytes (1 MiB), which the footprint
// figures in the later checks are built from.
EnrichedProcess proc(int32_t pid, int32_t ppid, const std::string& name) {
    EnrichedProcess p;
    p.sample.key = {pid, 1'700'000'000};
    p.sample.ppid = ppid;
    p.sample.name = name;
    p.sample.footprint = 1 << 20;
    p.sample.source = MetricSource::footprint;
    p.sample.state = 3;
    p.attribution.kind = Attribution::Kind::unknown;
    p.attribution.display = "node";
    return p;
}

// `count` findings of 8 processes each, ids "dup:0".. .
std::vector<Suspicion> findings(int count) {
    std::vector<Suspicion> out;
    // Finding f holds PIDs 2000 + 10f through 2000 + 10f + 7, so no two findings share a process.
    // For example, f = 2 gives 2020..2027. Severity alternates 1, 2, 1, and so on.
    for (int f = 0; f < count; ++f) {
        Suspicion s;
        s.id = "dup:" + std::to_string(f);
        s.severity = 1 + f % 2;
        s.rule = "Duplicates";
        s.title = "node has 8 instances";
        s.detail = "Same executable running several times";
        for (int32_t i = 0; i < 8; ++i) s.processes.push_back(proc(2000 + 10 * f + i, 1, "node"));
        out.push_back(s);
    }
    return out;
}

// SetUp gives the sampler 12 findings, which a deep scan delivers before the view is built, so
// every test starts with 12 cards. The view's predicate accepts even PIDs only, so 4 of each
// finding's 8 processes pass it.
class SuspiciousViewTest : public testing::Test {
protected:
    void SetUp() override {
        L10n::setLanguage(AppLanguage::english, false);
        LiveOutput out;
        out.machine.memTotal = 16ll << 30;
        out.date = 1'700'000'100.0;
        fakes.sampler->last = out;
        fakes.sampler->findings = findings(12);
        model = std::make_unique<AppModel>(fakes.services());
        model->start();
        fakes.settle();
        model->live().deepScan();  // the first findings
        fakes.settle();
        view = std::make_unique<SuspiciousView>(*model, [](const ProcessSample& s) { return s.pid() % 2 == 0; });
        view->resize(900, 600);
        view->show();
        QApplication::processEvents();
    }
    // The view was built on *model, so it goes first; the model is then shut down with a zero
    // timeout.
    void TearDown() override {
        view.reset();
        model->shutdown(std::chrono::milliseconds(0));
        model.reset();
    }
    // Runs a deep scan and then processes events, so the view has reacted before the test asserts
    // anything.
    void rescan() {
        model->live().deepScan();
        fakes.settle();
        QApplication::processEvents();
    }

    FakeModelServices fakes;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SuspiciousView> view;
};

TEST_F(SuspiciousViewTest, RescanKeepsCardsExpansionAndScroll) {
    ASSERT_EQ(view->cardCount(), 12);
    SuspicionCard* third = view->card(2);
    // A collapsed card shows 6 of its 8 rows; the toggle shows all 8.
    EXPECT_EQ(third->rowCount(), 6);
    third->toggleButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(third->rowCount(), 8);
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    // Twelve cards must overflow the 600 px view, or the scroll check below would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    auto next = findings(12);
    // Only the title changes and the ids stay the same, so the card matched by "dup:2" must be
    // updated in place rather than replaced.
    next[2].title = "node has 8 instances still";
    fakes.sampler->findings = next;
    rescan();
    EXPECT_EQ(view->card(2), third);
    EXPECT_TRUE(third->isExpanded());
    EXPECT_EQ(third->rowCount(), 8);
    EXPECT_EQ(third->content().title, "node has 8 instances still");
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_FALSE(view->isShowingEmptyState());
}

// Live samples come every 2 seconds, findings change every 30 at most: a
// sample or a scan with the same findings leaves every card as it is drawn,
// and a changed finding redraws its own card only, in place, without moving
// the cards below it.
TEST_F(SuspiciousViewTest, OnlyAChangedFindingRedrawsItsCard) {
    ASSERT_EQ(view->cardCount(), 12);
    // Each card's pointer, render count, first row widget and position are recorded before any
    // update, so they can be compared afterwards.
    struct Shown {
        SuspicionCard* card;
        int renders;
        QWidget* firstRow;
        QPoint at;
    };
    std::vector<Shown> shown;
    for (int i = 0; i < view->cardCount(); ++i) {
        SuspicionCard* card = view->card(i);
        shown.push_back({card, card->renders(), card->rowWidget(0), card->pos()});
    }
    // Paints still pending from showing the view are flushed before counting starts, so they are
    // not counted.
    test::PaintCounter::settle();
    test::PaintCounter counter(*view);

    fakes.clock->advance(AppModel::livePauseSeconds);  // a live sample
    fakes.settle();
    rescan();  // the same findings again
    test::PaintCounter::settle();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view->card(i), shown[i].card);
        EXPECT_EQ(shown[i].card->renders(), shown[i].renders);
        EXPECT_EQ(counter.paints(*shown[i].card), 0);
        EXPECT_EQ(counter.layouts(*shown[i].card), 0);
    }

    auto next = findings(12);
    // Eight processes at 3 << 20 bytes each give 24 MiB, the memory text expected for this card
    // further down.
    for (auto& process : next[1].processes) process.sample.footprint = 3 << 20;
    fakes.sampler->findings = next;
    rescan();
    test::PaintCounter::settle();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const bool changed = i == 1;
        EXPECT_EQ(view->card(i), shown[i].card);
        EXPECT_EQ(shown[i].card->renders(), shown[i].renders + (changed ? 1 : 0));
        // The changed card rebuilds its rows, so its first row widget is new; every other card
        // keeps its own.
        EXPECT_EQ(shown[i].card->rowWidget(0) == shown[i].firstRow, !changed);
        EXPECT_EQ(shown[i].card->pos(), shown[i].at);
        // The changed card may lay itself out again, so zero layouts is required of the unchanged
        // cards only; every card must keep its position.
        if (!changed) {
            EXPECT_EQ(counter.layouts(*shown[i].card), 0);
        }
    }
    EXPECT_GE(counter.paints(*shown[1].card), 1);
    EXPECT_EQ(shown[1].card->content().memoryText, Fmt::bytes(int64_t{24} << 20));
    EXPECT_EQ(shown[1].card->rowCount(), 6);
}

TEST_F(SuspiciousViewTest, NoFindingsShowTheEmptyState) {
    // With no findings at all, the cards give way to the empty hint.
    fakes.sampler->findings.clear();
    rescan();
    EXPECT_EQ(view->cardCount(), 0);
    EXPECT_TRUE(view->isShowingEmptyState());
    EXPECT_EQ(view->emptyHint()->title(), "No suspicious processes");
}

TEST_F(SuspiciousViewTest, BatchAlertKeepsItsList) {
    SuspicionCard* first = view->card(0);
    ASSERT_TRUE(first->content().batch);
    // Finding 0 holds PIDs 2000..2007. The even ones, 2000, 2002, 2004 and 2006, make 4.
    EXPECT_EQ(first->content().batch->text, "Stop all (4)");  // the even PIDs
    first->batchButton()->click();
    QApplication::processEvents();
    ASSERT_NE(view->confirmation(), nullptr);
    EXPECT_EQ(view->confirmation()->text(), "Stop 4 processes?");
    fakes.sampler->findings = findings(1);
    // The rescan leaves one finding of 2 processes. While the confirmation is open, the pending
    // batch must still hold the 4 listed when it was asked.
    fakes.sampler->findings[0].processes.resize(2);
    rescan();
    EXPECT_EQ(view->pendingBatch().size(), 4u);
    view->confirmation()->close();
}

}  // namespace
}  // namespace quarn
