// Column sizing: each column gets its starting width, only columns whose
// bounds are equal refuse to be dragged, and a dragged column stays within
// its bounds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include "app/ui/components/ColumnSizing.h"

namespace quarn {
namespace {

TEST(ColumnSizingTest, WidthsAndResizeModesFollowTheTable) {
    QStandardItemModel model(1, 3);
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->setMinimumSectionSize(10);
    constexpr ColumnSizing columns[] = {{230, 180, ColumnSizing::unbounded}, ColumnSizing::fixed(46),
                                        ColumnSizing::free(120)};

    ColumnSizing::apply(table, columns);

    EXPECT_EQ(table.columnWidth(0), 230);
    EXPECT_EQ(table.columnWidth(1), 46);
    EXPECT_EQ(table.columnWidth(2), 120);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(table.horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
}

TEST(ColumnSizingTest, ADraggedColumnStaysWithinItsBounds) {
    QStandardItemModel model(1, 3);
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->setMinimumSectionSize(30);
    constexpr ColumnSizing columns[] = {{92, 80, 120}, ColumnSizing::free(120), {230, 180, ColumnSizing::unbounded}};
    ColumnSizing::apply(table, columns);
    // Applying again (a new language) keeps one rule per table.
    ColumnSizing::apply(table, columns);

    struct Case {
        const char* name;
        int column;
        int dragged;
        int held;
    };
    const Case cases[] = {
        {"past the maximum", 0, 400, 120},
        {"below the minimum", 0, 10, 80},
        {"within the bounds", 0, 100, 100},
        {"a free column below the header's minimum", 1, 5, 30},
        {"a free column far out", 1, 900, 900},
        {"below a minimum with no maximum", 2, 50, 180},
        {"past the widest any column may be", 2, 20'000, ColumnSizing::unbounded},
    };
    for (const auto& c : cases) {
        table.horizontalHeader()->resizeSection(c.column, c.dragged);
        EXPECT_EQ(table.columnWidth(c.column), c.held) << c.name;
    }
}

// A narrow table keeps its name column readable: the draggable columns give
// up width down to their minimums before the name column goes below its
// own; below that the name column keeps a readable width and the table
// scrolls. Widening the table gives every column its width back.
TEST(ColumnSizingTest, TheNameColumnKeepsItsMinimumWhileOthersCanGiveUpWidth) {
    QStandardItemModel model(3, 4);
    QTableView table;
    table.setModel(&model);
    table.setFrameShape(QFrame::NoFrame);
    table.verticalHeader()->hide();
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.horizontalHeader()->setMinimumSectionSize(30);
    constexpr ColumnSizing columns[] = {ColumnSizing::stretching(210, 170), {180, 150, ColumnSizing::unbounded},
                                        {92, 80, 120}, ColumnSizing::fixed(60)};
    ColumnSizing::apply(table, columns);
    table.show();

    struct Case {
        const char* name;
        int width;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"room for all", 700, {368, 180, 92, 60}},
        {"the first draggable column gives way", 480, {170, 158, 92, 60}},
        {"all at their minimums", 460, {170, 150, 80, 60}},
        {"the name column keeps a readable width", 350, {120, 150, 80, 60}},
        {"room again", 700, {368, 180, 92, 60}},
    };
    for (const auto& c : cases) {
        table.resize(c.width, 200);
        QApplication::processEvents();
        ASSERT_EQ(table.viewport()->width(), c.width) << c.name;
        std::vector<int> widths;
        for (int k = 0; k < 4; ++k) widths.push_back(table.columnWidth(k));
        EXPECT_EQ(widths, c.widths) << c.name;
    }
    // A column the user dragged keeps its width while there is room.
    table.horizontalHeader()->resizeSection(2, 110);
    table.resize(701, 200);
    QApplication::processEvents();
    EXPECT_EQ(table.columnWidth(2), 110);
    EXPECT_EQ(table.columnWidth(0), 701 - 180 - 110 - 60);
}

}  // namespace
}  // namespace quarn
