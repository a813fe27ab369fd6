// Every page at the window's minimum size, in English and in Chinese: the
// page fits beside the sidebar without taking its room, no text is cut or
// drawn over another, and the tables keep their name columns readable.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/present/shell/SidebarPresenter.h"
#include "app/ui/components/ColumnSizing.h"
#include "app/ui/components/Typography.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/PageFactory.h"
#include "app/ui/shell/Sidebar.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

// Fixed wall time shared by the fake clock, the hooks' clock and every timestamp below, so ages
// and durations come out the same on each run.
constexpr double now = 1'700'000'000;

// Builds one sampled process, started an hour before `now` and attributed to the system, with the
// given pid, name and footprint.
EnrichedProcess process(int32_t pid, std::string name, int64_t footprint) {
    EnrichedProcess p;
    p.sample.key = ProcKey{pid, static_cast<int64_t>(now) - 3600};
    p.sample.name = std::move(name);
    p.sample.footprint = footprint;
    p.attribution.kind = Attribution::Kind::system;
    p.attribution.key = "system";
    p.attribution.display = "System";
    return p;
}

// Growth row whose pid is 4000 plus its id, growing from 80 MiB to 661 MiB over samples from two
// hours to one minute before `now`; owner and kind may be empty.
GrowthRow growthRow(int64_t id, std::string name, std::optional<std::string> owner, std::optional<std::string> kind) {
    GrowthRow row;
    row.id = id;
    row.pid = static_cast<int32_t>(4000 + id);
    row.name = std::move(name);
    row.attributionName = std::move(owner);
    row.kind = std::move(kind);
    row.startedAt = static_cast<int64_t>(now) - 86'400;
    row.firstTS = static_cast<int64_t>(now) - 7200;
    row.lastTS = static_cast<int64_t>(now) - 60;
    row.firstMemory = 80LL << 20;
    row.lastMemory = 661LL << 20;
    row.sampleCount = 120;
    return row;
}

// Seeds the fakes with one live group and three growth rows before the model is made from the
// fake's services, so each page has rows to show.
struct Harness {
    FakeModelServices fake;
    std::unique_ptr<AppModel> model;

    Harness() {
        fake.clock->setWall(now);
        LiveOutput live;
        AppGroup group;
        group.id = "system:other";
        group.name = "System (other)";
        group.kind = Attribution::Kind::system;
        for (int k = 0; k < 3; ++k) group.processes.push_back(process(100 + k, "cc1plus", 400LL << 20));
        // Three processes of 400 MiB each: 3 × 400 = 1200 MiB.
        group.footprint = 1200LL << 20;
        live.groups = {group};
        live.machine.memTotal = 24LL << 30;
        live.machine.memAvailable = 20LL << 30;
        live.machine.memApp = 2LL << 30;
        live.processCount = 63;
        live.date = now;
        fake.sampler->last = live;
        // The third row has no owner name and an "unknown" kind.
        fake.store->growthRows = {growthRow(1, "cc1plus", "System", "system"),
                                  growthRow(2, "org.gnome.TextEditor", "Text Editor", "app"),
                                  growthRow(3, "python3", std::nullopt, "unknown")};
        model = std::make_unique<AppModel>(fake.services());
    }

    // Real pages from the page factory; `defer` drops its jobs, so the 0.6 s reapply never runs
    // here, and the clock stays at `now`.
    ShellHooks hooks() {
        ShellHooks h;
        h.makePage = [](Tab tab, AppModel& m, QWidget* parent) { return makePage(tab, m, parent); };
        h.makeOnboarding = [](AppModel&, QWidget* parent) { return new QDialog(parent); };
        h.defer = [](int, std::function<void()>) {};
        h.now = [] { return now; };
        return h;
    }
};

// "file: what" for each visible label of `page` that is cut (narrower or
// lower than its text needs) or drawn over another visible label.
std::vector<std::string> textFaults(QWidget& page) {
    std::vector<std::string> faults;
    std::vector<std::pair<QLabel*, QRect>> shown;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        // Hidden, empty and image labels have no text to measure.
        if (!label->isVisibleTo(&page) || label->text().isEmpty() || label->pixmap().isNull() == false) continue;
        const QString text = label->text().left(40);
        // A wrapping label is checked by the height its text needs at its current width; any other
        // by its hinted width.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            // One pixel of slack for rounding: a height of 39 against 40 needed passes, 38 fails.
            if (label->height() + 1 < needed) {
                faults.push_back("cut in height (" + std::to_string(label->height()) + " of " + std::to_string(needed) +
                                 "): " + text.toStdString());
            }
        } else if (label->width() + 1 < label->sizeHint().width()) {
            faults.push_back("cut in width (" + std::to_string(label->width()) + " of " +
                             std::to_string(label->sizeHint().width()) + "): " + text.toStdString());
        }
        // Rectangles in page coordinates, so labels under different parents can be compared.
        shown.emplace_back(label, QRect(label->mapTo(&page, QPoint(0, 0)), label->size()));
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const auto& [a, ra] = shown[i];
            const auto& [b, rb] = shown[j];
            // A label inside another always lies within it, so nested pairs are not counted as
            // overlapping.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            // Each rectangle is shrunk by a pixel on every side, so labels whose edges only touch
            // are not counted.
            if (ra.adjusted(1, 1, -1, -1).intersects(rb.adjusted(1, 1, -1, -1))) {
                faults.push_back("overlap: " + a->text().left(30).toStdString() + " / " +
                                 b->text().left(30).toStdString());
            }
        }
    }
    return faults;
}

class MinimumSizeTest : public testing::TestWithParam<AppLanguage> {
protected:
    // Puts the language back to English after each run, whichever language the parameter chose.
    void TearDown() override { L10n::setLanguage(AppLanguage::english, false); }
};

TEST_P(MinimumSizeTest, EveryPageFitsBesideTheSidebar) {
    L10n::setLanguage(GetParam(), false);
    Harness h;
    h.model->start();
    h.fake.settle();
    MainWindow window(*h.model, h.hooks(), {});
    window.resize(MainWindow::minimumContentSize);
    window.show();
    // Each tab is shown in turn; settling the fakes and three rounds of events let the page fill
    // and lay out before it is measured.
    for (Tab tab : tab::allCases) {
        SCOPED_TRACE(std::string(tab::rawValue(tab)));
        window.setTab(tab);
        h.fake.settle();
        for (int k = 0; k < 3; ++k) QApplication::processEvents();
        QWidget* page = window.page();
        ASSERT_NE(page, nullptr);
        // The sidebar's container keeps its ideal width however wide the page wants to be.
        EXPECT_EQ(window.sidebar()->parentWidget()->width(), Sidebar::idealWidth) << "the page took the sidebar's room";
        // The page's smallest hinted width must fit in the width it was given.
        EXPECT_LE(page->minimumSizeHint().width(), page->width());
        for (const auto& fault : textFaults(*page)) ADD_FAILURE() << fault;
        for (QTableView* table : page->findChildren<QTableView*>()) {
            if (!table->isVisibleTo(page)) continue;
            // Every column in view, the name column still readable.
            EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width()) << [&] {
                std::string w;
                // The failure message lists each column as width/resize mode.
                for (int k = 0; k < table->model()->columnCount(); ++k) w += std::to_string(table->columnWidth(k)) + "/" + std::to_string(table->horizontalHeader()->sectionResizeMode(k)) + " ";
                return w;
            }();
            // Column 0 must stay at least as wide as ColumnSizing::readableWidth.
            EXPECT_GE(table->columnWidth(0), ColumnSizing::readableWidth);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MinimumSizeTest, testing::Values(AppLanguage::english, AppLanguage::chinese),
                         [](const testing::TestParamInfo<AppLanguage>& info) {
                             // Names the two instances "English" and "Chinese" in the test output.
                             return info.param == AppLanguage::english ? "English" : "Chinese";
                         });

}  // namespace
}  // namespace quarn
