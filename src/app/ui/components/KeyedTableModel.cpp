#include "app/ui/components/KeyedTableModel.h"

namespace quarn {

std::vector<bool> rowsInOrder(const std::vector<std::size_t>& newPositions) {
    // The longest increasing run of new positions (patience sorting):
    // tails[k] is the row that ends the best run of length k + 1 found so
    // far, before[i] the row preceding row i on its run.
    const std::size_t count = newPositions.size();
    std::vector<std::size_t> tails;
    std::vector<std::size_t> before(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), newPositions[i],
                                            [&](std::size_t row, std::size_t position) {
                                                return newPositions[row] < position;
                                            });
        if (place != tails.begin()) before[i] = *(place - 1);
        if (place == tails.end()) {
            tails.push_back(i);
        } else {
            *place = i;
        }
    }
    std::vector<bool> stays(count, false);
    for (std::size_t row = tails.empty() ? count : tails.back(); row < count; row = before[row]) stays[row] = true;
    return stays;
}

}  // namespace quarn
