// Column sizing: each column gets its starting width, and only columns whose
// bounds are equal refuse to be dragged.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarn
