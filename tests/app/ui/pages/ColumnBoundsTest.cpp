// The tables of the roster, growth, disk, startup and input pages hold a
// dragged column within the bounds their column tables name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <memory>

#include "app/model/AppModel.h"
#include "app/model/fakes/FakeModelServices.h"
#include "app/present/now/NowPresenter.h"
#include "app/ui/components/Typography.h"
#include "app/ui/shell/PageFactory.h"
#include "kit/text/L10n.h"

namespace quarn {
namespace {

TEST(ColumnBoundsTest, DraggedColumnsStayWithinTheirBounds) {
    L10n::setLanguage(AppLanguage::english, false);
    FakeModelServices fakes;
    AppModel model(fakes.services());
    struct Case {
        const char* name;
        Tab tab;
        int column;
        int dragged;
        int held;
    };
    const Case cases[] = {
        {"now: Memory past its maximum", Tab::now, 1, 400, 120},
        {"now: CPU below its minimum", Tab::now, 2, 10, 62},
        {"growth: Increase past its maximum", Tab::growth, 2, 400, 120},
        {"growth: Rate below its minimum", Tab::growth, 3, 10, 90},
        {"growth: Started past its maximum", Tab::growth, 6, 400, 150},
        {"disk: Total below its minimum", Tab::disk, 1, 10, 80},
        {"disk: Cache past its maximum", Tab::disk, 4, 400, 110},
        {"startup: App below its minimum", Tab::startup, 0, 10, 100},
        {"startup: Item below its minimum", Tab::startup, 1, 10, 180},
        {"input: Process below its minimum", Tab::input, 0, 10, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> page(makePage(c.tab, model, nullptr));
        page->resize(1300, 800);
        page->show();
        QApplication::processEvents();
        auto* table = page->findChild<QTableView*>();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->horizontalHeader()->sectionResizeMode(c.column), QHeaderView::Interactive);
        table->horizontalHeader()->resizeSection(c.column, c.dragged);
        EXPECT_EQ(table->columnWidth(c.column), c.held);
    }
    model.shutdown(std::chrono::milliseconds(0));
}

// The roster draws figures in the body font with digits of equal width,
// 8 px in from each side of the cell; the estimate of a busy group must not
// be cut at the width the column opens with.
TEST(ColumnBoundsTest, TheWidestCPUFigureFitsTheRostersOpeningWidth) {
    const QFontMetrics metrics(Typography::monospacedDigits(Typography::font(TextStyle::body)));
    const int cpu = NowPresenter::columns().at(2).idealWidth;
    EXPECT_LE(metrics.horizontalAdvance("~999.9%") + 16, cpu);
}

}  // namespace
}  // namespace quarn
