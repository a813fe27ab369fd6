// Starting widths and resize modes of a table's columns, kept as one table
// per page so that each page only lists its figures.
#pragma once

#include <span>

class QTableView;

namespace quarn {

struct ColumnSizing {
    // Widest a free column may be dragged, in pixels.
    static constexpr int unbounded = 10'000;
    // Where the table is too narrow for every column's minimum, the
    // stretching (name) column still keeps this much, about 16 characters,
    // before the table scrolls sideways.
    static constexpr int readableWidth = 120;

    int ideal = 0;    // starting width, pixels
    int minimum = 0;  // narrowest the column is meant to be, pixels
    int maximum = 0;  // widest the column is meant to be, pixels; equal to minimum for a fixed column
    bool stretches = false;  // takes the table's width left over by the other columns

    // A column the user cannot resize.
    static constexpr ColumnSizing fixed(int width) { return {width, width, width}; }
    // A column the user can drag to any width.
    static constexpr ColumnSizing free(int width) { return {width, 0, unbounded}; }
    // A column that takes the width the others leave, never below `minimum`.
    static constexpr ColumnSizing stretching(int ideal, int minimum) { return {ideal, minimum, unbounded, true}; }

    bool isFixed() const { return minimum == maximum; }

    // Gives each column of the table its starting width, Stretch, Fixed or
    // Interactive by whether it stretches and its bounds allow resizing, and
    // keeps a dragged column within its bounds from then on. Whenever the
    // table's width changes, the stretching column gets what the others
    // leave, never less than its minimum while the columns the user may
    // drag can still give up width (down to their own minimums).
    static void apply(QTableView& table, std::span<const ColumnSizing> columns);
};

}  // namespace quarn
